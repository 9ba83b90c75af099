/*
 * Serves one plainly stored archive member as a seekable byte stream. Open uses the archive's
 * shared selection just long enough to learn where the member starts and how long it is, and to
 * duplicate the descriptor. Read and Seek then work from those saved values through ReadExtent and
 * ClampedSeek.
 */
#include "sound/archive_data_stream.hpp"

#include <fcntl.h>
#include <unistd.h>


#include "archive/archive_loader.hpp"

ArchiveDataStream* NewArchiveDataStream(Archive* archive) { return new ArchiveDataStream(archive); }

ArchiveDataStream::ArchiveDataStream(Archive* archive) {
    if (!archive)
        return;
    if (const char* folder = GetArchiveFolder(archive)) {
        archive_ = CreateDirectoryArchive(folder);
    } else {
        archive->AddRef();
        archive_ = archive;
    }
}

ArchiveDataStream::~ArchiveDataStream() {
    Close();
    if (archive_)
        archive_->Release();
}

int ArchiveDataStream::Open(const char* name) {
    Close();
    if (!archive_ || !name)
        return 0;
    const uint32_t size = SelectArchiveFile(archive_, name);
    if (size == 0)
        return 0;
    // Selected: the member's first byte is the archive's position.
    struct EndSelect {
        Archive* a;
        ~EndSelect() { EndArchiveSelect(a); }
    } end{archive_};
    // EndSelect ends the selection on each return from here on, so the start and size must be
    // copied out before leaving.
    if (archive_->GetUnpackedSize() != 0 || !archive_->SelectedInFile())
        return 0;
    const int handle = GetArchiveHandle(archive_);
    if (handle < 0)
        return 0;
    // The duplicate lets Close run without closing the archive's own handle, and lets this stream
    // outlive later selections.
    const int fd = fcntl(handle, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    fd_ = fd;
    start_ = GetArchivePosition(archive_);
    size_ = archive_->GetStoredSize();
    position_ = 0;
    return 1;
}

int ArchiveDataStream::Close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    start_ = 0;
    size_ = 0;
    position_ = 0;
    return 1;
}

uint32_t ArchiveDataStream::Read(void* dst, uint32_t bytes) {
    return ReadExtent(fd_, start_, size_, position_, dst, bytes);
}

int64_t ArchiveDataStream::Seek(int64_t offset, int origin) {
    position_ = ClampedSeek(position_, size_, offset, origin);
    return position_;
}
