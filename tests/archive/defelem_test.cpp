// DEFELEM trees built from DefParse.
#include <gtest/gtest.h>

#include "archive/defelem.hpp"
#include "archive_fixtures.hpp"

namespace {

// Shaped like the game's "config.xml": the hero's default name, scene
// replay entries and the CG album.
const std::string kConfig = ARCH_BYTES("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n"
                                       "<!-- settings -->\r\n"
                                       "<config>\r\n"
                                       "  <system>\r\n"
                                       "    <name first=\"\x8E\x52\x93\x63\" last=\"\x91\xBE\x98\x59\"/>\r\n"
                                       "  </system>\r\n"
                                       "  <sceneplay>\r\n"
                                       "    <scene label=\"s01\" title=\"one\">\r\n"
                                       "      <cg pos=\"0\" flag=\"f01\"/>\r\n"
                                       "      <cg pos=\"1\" flag=\"f02\"/>\r\n"
                                       "    </scene>\r\n"
                                       "  </sceneplay>\r\n"
                                       "  <cgalbum>\r\n"
                                       "    <page id=\"1\">ev01a,ev01b,\r\n"
                                       "      ev02a</page>\r\n"
                                       "  </cgalbum>\r\n"
                                       "</config>\r\n");

} // namespace

// Looks values up the way a reader of the configuration would, by child name and attribute name.
// The CP932 names must come back as the same bytes, since the parser does not convert text.
TEST(DefElem, AnswersConfigLookups) {
    int result = -1;
    std::unique_ptr<DEFELEM> root = ParseDefTree(kConfig, DefParseTrim, &result);
    EXPECT_EQ(result, 0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetName(), "config");

    const DEFELEM* name = root->FindChild("system") ? root->FindChild("system")->FindChild("name") : nullptr;
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(AttributeOr(name, "first", ""), ARCH_BYTES("\x8E\x52\x93\x63"));
    EXPECT_EQ(AttributeOr(name, "last", ""), ARCH_BYTES("\x91\xBE\x98\x59"));
    EXPECT_EQ(AttributeOr(name, "middle", "none"), "none");
    // A null element is allowed and gives the fallback, so the result of a failed FindChild can be
    // passed straight in.
    EXPECT_EQ(AttributeOr(nullptr, "first", "fallback"), "fallback");

    const DEFELEM* scene = root->FindChild("sceneplay")->FindChild("scene");
    ASSERT_NE(scene, nullptr);
    // FindChildren keeps document order, so index 0 is the entry with pos 0 and index 1 the one
    // with flag f02.
    std::vector<const DEFELEM*> cgs = scene->FindChildren("cg");
    ASSERT_EQ(cgs.size(), 2u);
    EXPECT_EQ(AttributeOr(cgs[0], "pos", ""), "0");
    EXPECT_EQ(AttributeOr(cgs[1], "flag", ""), "f02");

    const DEFELEM* page = root->FindChild("cgalbum")->FindChild("page");
    ASSERT_NE(page, nullptr);
    // The source has CR LF and six blanks before ev02a. The line end becomes a single LF, and
    // trimming removes the blanks at the start of the next line.
    EXPECT_EQ(page->GetText(), "ev01a,ev01b,\nev02a");
    EXPECT_EQ(root->FindChild("CONFIG"), nullptr);
    EXPECT_EQ(root->FindChild("System"), nullptr); // case-sensitive
}

TEST(DefElem, ChildrenAndTextsInDocumentOrder) {
    std::unique_ptr<DEFELEM> root =
        ParseDefTree("pre<r><cg a='1' a='2'/>text<cg/>more<![CDATA[ &lt; ]]>end</r>post", DefParseTrim, nullptr);
    ASSERT_NE(root, nullptr);
    // The six are cg, "text", cg, "more", the CDATA text and "end". Neighbouring texts stay
    // separate nodes, and "pre" and "post" are dropped because they lie outside the root.
    ASSERT_EQ(root->GetChildren().size(), 6u);
    EXPECT_EQ(root->GetChildren()[0]->GetKind(), DefElemElement);
    EXPECT_EQ(root->GetChildren()[1]->GetKind(), DefElemText);
    EXPECT_EQ(root->FindChildren("cg").size(), 2u);
    // Both attributes named a are accepted, and the lookup returns the first, so the value is 1
    // and not 2.
    EXPECT_EQ(root->FindChild("cg")->FindAttribute("a")->second, "1");
    EXPECT_EQ(root->FindChild("cg")->FindAttribute("b"), nullptr);
    // GetText joins the text children and skips the elements. The blanks around the CDATA content
    // survive trimming, while its &lt; is still turned into <.
    EXPECT_EQ(root->GetText(), "textmore < end");
}

TEST(DefElem, LastTopLevelElementIsTheRoot) {
    DefParse parser;
    TextCharSource source("<first><x/></first><second/>");
    DefTreeBuilder builder;
    // Runs the parser and builder by hand, the steps ParseDefTree otherwise hides, so that the
    // builder's root can be seen before and after it is taken.
    EXPECT_EQ(parser.Parse(&source, &DefTreeBuilder::kCallbacks, &builder, DefParseTrim), 0);
    ASSERT_NE(builder.Root(), nullptr);
    EXPECT_EQ(builder.Root()->GetName(), "second"); // "first" freed, as LSan checks
    // Ownership passes to the caller here, so the builder must forget its pointer; otherwise the
    // tree would have two owners.
    std::unique_ptr<DEFELEM> root = builder.TakeRoot();
    EXPECT_EQ(builder.Root(), nullptr);
    EXPECT_EQ(root->GetName(), "second");
}

// The closing tag of a is missing, which gives result 2. The tree built up to that point is still
// returned, so callers must look at the result to learn that it is incomplete.
TEST(DefElem, KeepsWhatWasBuiltOnAnError) {
    int result = -1;
    std::unique_ptr<DEFELEM> root = ParseDefTree("<a><b>text</b>", DefParseTrim, &result);
    EXPECT_EQ(result, 2);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->FindChild("b")->GetText(), "text");
}

TEST(DefElem, DeepNestingBuildsAndFrees) {
    // Deep enough that one nested call per level, in parsing or in freeing, could use up the
    // stack.
    constexpr int kDepth = 100000;
    std::string doc;
    for (int i = 0; i < kDepth; ++i)
        doc += "<e>";
    doc += "deep";
    for (int i = 0; i < kDepth; ++i)
        doc += "</e>";
    int result = -1;
    std::unique_ptr<DEFELEM> root = ParseDefTree(doc, DefParseTrim, &result);
    EXPECT_EQ(result, 0);
    const DEFELEM* at = root.get();
    // The root is level 1, so the loop must step down 99999 times to reach the element that holds
    // the text.
    int depth = 1;
    while (at->FindChild("e")) {
        at = at->FindChild("e");
        ++depth;
    }
    EXPECT_EQ(depth, kDepth);
    EXPECT_EQ(at->GetText(), "deep");
    // Frees the tree as a step of its own. A chain of owning pointers destroyed by plain recursion
    // would nest 100000 destructors here.
    root.reset();
}
