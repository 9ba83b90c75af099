// font-probe NAME HEIGHT: the face a game font name resolves to and its
// cell at that height. font-probe --list: the settings dialog's faces.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/font/font.hpp"
#include "platform/text.hpp"

int main(int argc, char** argv)
{
    if (argc == 2 && std::string(argv[1]) == "--list") {
        // Face names are held in CP932, so they are converted for a UTF-8 terminal.
        for (const std::string& name : plat::ListFontFaces())
            std::printf("%s\n", plat::ToUtf8(name).c_str());
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: font-probe NAME HEIGHT | font-probe --list\n");
        return 2;
    }
    // The reverse step: the argument is taken as UTF-8 and the font lookup gets CP932.
    std::optional<std::string> name = plat::ToCp932(argv[1]);
    if (!name) {
        std::fprintf(stderr, "font-probe: the name has no CP932 form\n");
        return 2;
    }
    // atoi gives 0 for text that is no number, so the range check below refuses that too.
    const int height = std::atoi(argv[2]);
    if (height < 1 || height > 4096) {
        std::fprintf(stderr, "font-probe: height must be 1 to 4096\n");
        return 2;
    }
    plat::LogFont lf;
    lf.height = height;
    lf.charSet = 128;
    lf.pitchAndFamily = 0x31;
    lf.SetFace(*name);
    plat::FontRef font = plat::CreateFont(lf);
    // No face for the name is a result, not a usage error: it goes to standard output with exit
    // code 1, while bad arguments give 2.
    if (!font->HasFace()) {
        std::printf("family: (none)\n");
        return 1;
    }
    const plat::FontMetrics m = font->Metrics();
    std::printf("family: %s\nfile: %s\nppem: %g\nascent: %d\ndescent: %d\n", font->Family().c_str(),
                font->File().c_str(), m.ppem, m.ascent, m.descent);
    return 0;
}
