// Torva engine: the small framework layer the engine is built on.
//
// Exceptions carry the system's own message texts; streams are seekable byte sources and
// sinks with 64-bit positions. Everything here is Qt-free standard C++.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------
// Exceptions
// ---------------------------------------------------------------------------------------

// Base of every error the engine raises. `what()` is the message shown to a person.
// `SysError()` is the errno behind an I/O failure (0 when there is none).
class Exception : public std::exception {
public:
    explicit Exception(std::string Message, int SysError = 0);
    const char* what() const noexcept override { return FMessage.c_str(); }
    const std::string& Message() const noexcept { return FMessage; }
    int SysError() const noexcept { return FSysError; }

private:
    std::string FMessage;
    int FSysError;
};

// I/O: streams and files.
class EStreamError : public Exception {
    using Exception::Exception;
};
class EFOpenError : public EStreamError {
    using EStreamError::EStreamError;
};  // "Cannot open file "%s". %s"
class EFCreateError : public EStreamError {
    using EStreamError::EStreamError;
};  // "Cannot create file "%s". %s"
class EReadError : public EStreamError {
    using EStreamError::EStreamError;
};  // "Stream read error"
class EWriteError : public EStreamError {
    using EStreamError::EStreamError;
};  // "Stream write error"
class EInOutError : public Exception {
    using Exception::Exception;
};  // folders, sizes, deletions
// Usage: a list index out of range ("List index out of bounds (%d)").
class EListError : public Exception {
    using Exception::Exception;
};
// Conversions: impossible DOS dates and times.
class EConvertError : public Exception {
    using Exception::Exception;
};
// zlib: "Error" on a negative zlib result.
class ECompressionError : public Exception {
    using Exception::Exception;
};
class EDecompressionError : public ECompressionError {
    using ECompressionError::ECompressionError;
};
// Format: an entry or archive the engine refuses ("Cannot process this file: NAME ",
// a limit of the ZIP format that an operation would exceed, a record that is missing).
class EZipError : public Exception {
    using Exception::Exception;
};
// A change refused because another program changed the archive file after it was read;
// the engine has read it again (see TTorva::ChangedOnDisk).
class EArchiveChanged : public EZipError {
    using EZipError::EZipError;
};
// A change or read refused because another program holds the archive's lock and waiting
// was not wanted.
class EArchiveBusy : public EZipError {
    using EZipError::EZipError;
};
// Encryption: an encrypted entry read without a password (the refusal text above) and a
// password that does not open an entry ("wrong password for NAME").
class EPasswordRequired : public EZipError {
    using EZipError::EZipError;
};
class EWrongPassword : public EZipError {
    using EZipError::EZipError;
};
// A compression method or a kind of encryption the engine does not read.
class EUnsupportedMethod : public EZipError {
    using EZipError::EZipError;
};

// "Stream read error", "List index out of bounds (%d)" and friends, raised in one place each.
[[noreturn]] void RaiseListError(int64_t Index);

// ---------------------------------------------------------------------------------------
// Streams
// ---------------------------------------------------------------------------------------

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };  // 0, 1, 2: as torva::base::Seek counts them

class TStream {
public:
    virtual ~TStream() = default;

    // Transfers up to Count bytes; returns how many moved (0 at the end of the stream).
    virtual int64_t Read(void* Buffer, int64_t Count) = 0;
    virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
    // Moves the position and returns the new one.
    virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;
    virtual int64_t Size();
    // Ends (or extends with zero bytes) the stream at NewSize. Raises EStreamError on failure.
    virtual void SetSize(int64_t NewSize) = 0;

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t Pos) { Seek(Pos, TSeekOrigin::soBeginning); }

    // Exactly Count bytes or EReadError "Stream read error" / EWriteError "Stream write error".
    void ReadBuffer(void* Buffer, int64_t Count);
    void WriteBuffer(const void* Buffer, int64_t Count);
    // Copies Count bytes from Source's position into this stream through a bounded buffer;
    // Count 0 copies the whole of Source from its start. Returns the bytes copied.
    int64_t CopyFrom(TStream& Source, int64_t Count);
};

// A file on disk through a POSIX descriptor.
// Advisory locks on a whole file (see TFileStream::Lock).
enum class TFileLock { None, Shared, Exclusive };

enum TFileMode : unsigned {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmCreate = 0xFF00,  // create or empty the file, then read and write it
};

class TFileStream : public TStream {
public:
    // fmCreate raises EFCreateError "Cannot create file "%s". %s", the others EFOpenError
    // "Cannot open file "%s". %s" (full file name, then the system's reason).
    TFileStream(const std::string& FileName, unsigned Mode);
    // Takes over Handle, an open descriptor (closed with the stream); FileName is what
    // messages call it.
    TFileStream(int Handle, const std::string& FileName) : FHandle(Handle), FFileName(FileName) {}
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t Size() override;
    void SetSize(int64_t NewSize) override;

    // Reads at Offset without moving the position (safe from several threads at once).
    int64_t ReadAt(int64_t Offset, void* Buffer, int64_t Count) const;
    void Flush();  // fsync
    int Handle() const { return FHandle; }
    const std::string& FileName() const { return FFileName; }

    // Takes, changes or (None) drops a lock on the whole file. The lock belongs to this
    // stream's open file description (an OFD lock): it conflicts with the locks of other
    // processes and of other descriptors of this process, never with this stream's own, and
    // goes when the stream is closed. Shared locks coexist; an exclusive one needs the file
    // open for writing. With Wait false, returns false at once when a conflicting lock is
    // held; else waits for it. Raises EStreamError when the system refuses the lock
    // (EBADF, ENOLCK, ...).
    bool Lock(TFileLock Kind, bool Wait);
    TFileLock LockHeld() const { return FLock; }

private:
    int FHandle = -1;
    std::string FFileName;
    TFileLock FLock = TFileLock::None;
};

// A growable buffer in memory.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string Bytes) : FData(std::move(Bytes)) {}

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t Size() override { return static_cast<int64_t>(FData.size()); }
    void SetSize(int64_t NewSize) override;

    const std::string& Bytes() const { return FData; }
    std::string& Bytes() { return FData; }

private:
    std::string FData;
    int64_t FPosition = 0;
};

using TStringList = std::vector<std::string>;
