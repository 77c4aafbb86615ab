#include "db/batched_writes.h"

#include "db/database.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>

namespace db {
namespace {

const char kVfsName[] = "tarvo-batched";
// Large enough that the calls hardly count beside the copying (16 pages of the usual size); the
// engine's layer writes at most 128 KB less a byte in one call.
constexpr int kBufferBytes = 1 << 16;

sqlite3_vfs* g_base = nullptr;  // the engine's own file system layer, which does the writing

// One open file: the layer's own file follows it in the same allocation.
struct BatchedFile {
    sqlite3_file base;
    sqlite3_file* real;
    char* buffer;          // null: writes go straight through (journals)
    sqlite3_int64 start;   // where the buffered bytes go in the file
    int length;            // how many are buffered
    int failed;            // the error of a write that failed: every later use fails with it
};

BatchedFile* own(sqlite3_file* f) { return reinterpret_cast<BatchedFile*>(f); }
const sqlite3_io_methods* realOf(BatchedFile* f) { return f->real->pMethods; }

int flush(BatchedFile* f)
{
    if (f->failed)
        return f->failed;
    if (f->length == 0)
        return SQLITE_OK;
    const int rc = realOf(f)->xWrite(f->real, f->buffer, f->length, f->start);
    f->length = 0;
    if (rc != SQLITE_OK)
        f->failed = rc;
    return rc;
}

int bClose(sqlite3_file* file)
{
    BatchedFile* f = own(file);
    // Every commit has written its pages out already; whatever is left goes out as well.
    flush(f);
    std::free(f->buffer);
    f->buffer = nullptr;
    return realOf(f)->xClose(f->real);
}

int bRead(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset)
{
    BatchedFile* f = own(file);
    if (f->buffer && f->length > 0 && offset < f->start + f->length && offset + amount > f->start) {
        const int rc = flush(f);
        if (rc != SQLITE_OK)
            return rc;
    }
    if (f->failed)
        return f->failed;
    return realOf(f)->xRead(f->real, out, amount, offset);
}

int bWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    BatchedFile* f = own(file);
    if (!f->buffer)
        return realOf(f)->xWrite(f->real, data, amount, offset);
    if (f->failed)
        return f->failed;
    if (f->length > 0 && offset == f->start + f->length && amount <= kBufferBytes - f->length) {
        std::memcpy(f->buffer + f->length, data, size_t(amount));
        f->length += amount;
        return SQLITE_OK;
    }
    // Anything else (elsewhere in the file, over bytes still buffered) comes after the buffered
    // bytes, in the order the engine wrote them.
    const int rc = flush(f);
    if (rc != SQLITE_OK)
        return rc;
    if (amount > kBufferBytes)
        return realOf(f)->xWrite(f->real, data, amount, offset);
    std::memcpy(f->buffer, data, size_t(amount));
    f->start = offset;
    f->length = amount;
    return SQLITE_OK;
}

int bTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    BatchedFile* f = own(file);
    const int rc = flush(f);
    return rc != SQLITE_OK ? rc : realOf(f)->xTruncate(f->real, size);
}

int bSync(sqlite3_file* file, int flags)
{
    BatchedFile* f = own(file);
    const int rc = flush(f);
    return rc != SQLITE_OK ? rc : realOf(f)->xSync(f->real, flags);
}

int bFileSize(sqlite3_file* file, sqlite3_int64* size)
{
    BatchedFile* f = own(file);
    const int rc = flush(f);
    return rc != SQLITE_OK ? rc : realOf(f)->xFileSize(f->real, size);
}

int bLock(sqlite3_file* file, int level) { return realOf(own(file))->xLock(own(file)->real, level); }
int bUnlock(sqlite3_file* file, int level) { return realOf(own(file))->xUnlock(own(file)->real, level); }
int bCheckReservedLock(sqlite3_file* file, int* out)
{
    return realOf(own(file))->xCheckReservedLock(own(file)->real, out);
}

int bFileControl(sqlite3_file* file, int op, void* arg)
{
    BatchedFile* f = own(file);
    // The engine's last word on a commit: its pages are all in the file once this returns, and
    // a failure to write them fails the commit.
    if (op == SQLITE_FCNTL_COMMIT_PHASETWO && f->buffer) {
        const int rc = flush(f);
        if (rc != SQLITE_OK)
            return rc;
    }
    return realOf(f)->xFileControl(f->real, op, arg);
}

int bSectorSize(sqlite3_file* file) { return realOf(own(file))->xSectorSize(own(file)->real); }
int bDeviceCharacteristics(sqlite3_file* file)
{
    return realOf(own(file))->xDeviceCharacteristics(own(file)->real);
}

int bShmMap(sqlite3_file* file, int page, int size, int extend, void volatile** out)
{
    return realOf(own(file))->xShmMap(own(file)->real, page, size, extend, out);
}
int bShmLock(sqlite3_file* file, int offset, int n, int flags)
{
    return realOf(own(file))->xShmLock(own(file)->real, offset, n, flags);
}
void bShmBarrier(sqlite3_file* file) { realOf(own(file))->xShmBarrier(own(file)->real); }
int bShmUnmap(sqlite3_file* file, int deleteFlag) { return realOf(own(file))->xShmUnmap(own(file)->real, deleteFlag); }

// Pages are never mapped: a mapped page would bypass the buffered bytes. The engine then reads.
int bFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out)
{
    BatchedFile* f = own(file);
    if (f->buffer) {
        *out = nullptr;
        return SQLITE_OK;
    }
    return realOf(f)->xFetch(f->real, offset, amount, out);
}
int bUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* p)
{
    BatchedFile* f = own(file);
    if (f->buffer)
        return SQLITE_OK;
    return realOf(f)->xUnfetch(f->real, offset, p);
}

const sqlite3_io_methods kMethods = {
    3,          bClose,        bRead,       bWrite,       bTruncate,    bSync,       bFileSize,
    bLock,      bUnlock,       bCheckReservedLock,       bFileControl, bSectorSize, bDeviceCharacteristics,
    bShmMap,    bShmLock,      bShmBarrier, bShmUnmap,    bFetch,       bUnfetch,
};

int bOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    BatchedFile* f = own(file);
    f->base.pMethods = nullptr;
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    f->real->pMethods = nullptr;
    f->buffer = nullptr;
    f->start = 0;
    f->length = 0;
    f->failed = SQLITE_OK;
    const int rc = g_base->xOpen(g_base, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        if (f->real->pMethods)
            f->real->pMethods->xClose(f->real);
        return rc;
    }
    // Only the database's own pages are gathered; without the memory they go straight through.
    if (flags & SQLITE_OPEN_MAIN_DB)
        f->buffer = static_cast<char*>(std::malloc(kBufferBytes));
    f->base.pMethods = &kMethods;
    return SQLITE_OK;
}

const char* registeredName()
{
    static const bool registered = [] {
        g_base = sqlite3_vfs_find(nullptr);
        if (!g_base)
            return false;
        // Everything but the opening is the engine's own layer, working on its own data.
        static sqlite3_vfs vfs = *g_base;
        vfs.pNext = nullptr;
        vfs.zName = kVfsName;
        vfs.szOsFile = int(sizeof(BatchedFile)) + g_base->szOsFile;
        vfs.xOpen = bOpen;
        return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
    }();
    return registered ? kVfsName : nullptr;
}

}  // namespace

QString batchedWriteUri(const QString& path)
{
    const char* vfs = registeredName();
    // Without the batched writer the file is written as usual.
    return vfs ? fileUri(path, QStringLiteral("vfs=") + QLatin1String(vfs)) : fileUri(path, QStringLiteral("mode=rwc"));
}

}  // namespace db
