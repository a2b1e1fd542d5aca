// A stream wrapper that fails one chosen write or size change, for fault-injection tests.
//
//   auto Faulty = std::make_unique<faulty::FaultyStream>(std::make_unique<TMemoryStream>(Bytes));
//   Faulty->FailAt(3);         // the 3rd write-or-size-change from now fails (once)
//   Zip.OpenStream(std::move(Faulty));
//
// A failing write first writes half of its bytes (a torn write), then raises EWriteError;
// a failing size change changes nothing and raises EStreamError. Every other call passes
// through. Counting only starts with FailAt, so opening the archive is not counted.
#pragma once

#include "TorvaClasses.h"

#include <memory>

namespace faulty {

class FaultyStream : public TStream {
public:
    explicit FaultyStream(std::unique_ptr<TStream> Inner) : FInner(std::move(Inner)) {}

    // Fails the N-th (1-based) write or size change from now on.
    void FailAt(int N) {
        FFailAt = N;
        FCount = 0;
        FFailed = false;
    }
    // Lets every call through again; Failed() still tells whether the fault struck.
    void Disarm() { FFailAt = 0; }
    int Count() const { return FCount; }  // writes and size changes since FailAt
    bool Failed() const { return FFailed; }
    TStream& Inner() { return *FInner; }

    int64_t Read(void* Buffer, int64_t Count) override { return FInner->Read(Buffer, Count); }
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override { return FInner->Seek(Offset, Origin); }
    int64_t Size() override { return FInner->Size(); }

    int64_t Write(const void* Buffer, int64_t Count) override {
        if (Strike()) {
            if (Count > 1) FInner->Write(Buffer, Count / 2);
            throw EWriteError("Stream write error (injected)");
        }
        return FInner->Write(Buffer, Count);
    }

    void SetSize(int64_t NewSize) override {
        if (Strike()) throw EStreamError("Cannot change the size of the stream (injected)");
        FInner->SetSize(NewSize);
    }

private:
    bool Strike() {
        if (FFailAt <= 0) return false;
        ++FCount;
        if (FCount != FFailAt) return false;
        FFailed = true;
        return true;
    }

    std::unique_ptr<TStream> FInner;
    int FFailAt = 0;
    int FCount = 0;
    bool FFailed = false;
};

}  // namespace faulty
