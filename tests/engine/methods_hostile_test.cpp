// Hostile entries for the other methods and for encryption: lying sizes, bombs, corrupt
// data, damaged AES fields and encryption headers cut short. Each gives a clear error or a
// failed check, in bounded memory, and never output beyond the stated size.
#include "EngineTestSupport.h"
#include "MethodCompressors.h"
#include "Torva.h"
#include "ZipBuilder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using zipbuilder::Build;
using zipbuilder::Entry;

// ZIP method numbers that methodtest::Compress can pack; 14 is the LZMA of the dictionary test
// below. Tests that loop over this table put the same damage to each method, and SCOPED_TRACE
// names the one that failed.
const uint16_t Methods[] = {9, 12, 14, 93, 95};

// Packs Data in advance with the method under test. Data itself stays in the entry, so the builder
// can state its true size and CRC-32 until a test overrides one of them.
Entry Compressed(const std::string& Name, uint16_t Method, const std::string& Data) {
    Entry E(Name, Data);
    E.method = Method;
    E.packed = methodtest::Compress(Method, Data);
    return E;
}

TEST(MethodsHostile, HugeClaimedSizeWritesNothingAndFailsTheCheck) {
    for (const uint16_t Method : Methods) {
        SCOPED_TRACE(Method);
        Entry E = Compressed("claims.bin", Method, "hello, a short text that claims to be 4 GiB");
        // 16 bytes below 4 GiB, and not 0xFFFFFFFF, which in a ZIP header would send the reader to
        // a ZIP64 field for the size. The data really decodes to 43 bytes.
        E.unpackedSize = 0xFFFFFFF0u;
        TTorva Zip;
        enginetest::OpenMemory(Zip, Build({E}).bytes);
        // The 43 decoded bytes are held back because they fall short of the stated size.
        // Extraction also has to end without an exception here; the mismatch is reported by the
        // check alone.
        EXPECT_EQ(enginetest::Extract(Zip.Entries().Items(0)), "");
        const TEntryCheck Checked = CheckEntry(Zip.Entries().Items(0));
        EXPECT_EQ(Checked.Verdict, cvFailed);
        EXPECT_EQ(Checked.Reason, "CRC-32 or size mismatch");
    }
}

// Data that goes on past its stated size is damage for every method, even when the stated
// CRC-32 is that of the bytes up to the stated size (what a writer that lied, or an edited
// size, gives): extraction raises and writes nothing, the check fails. A bomb of 32 MiB of
// zeros claiming 1 MiB stops one byte past the claim, in bounded memory.
TEST(MethodsHostile, DataLongerThanItsSizeIsDamage) {
    const std::string Text = enginetest::RandomBytes(3000, 7) + std::string(5000, 'z');
    struct TCase {
        uint16_t Method;
        std::string Data;
        size_t Claimed;
    };
    std::vector<TCase> Cases;
    for (const uint16_t Method : {uint16_t{8}, uint16_t{9}, uint16_t{12}, uint16_t{14}, uint16_t{93}, uint16_t{95}})
        Cases.push_back({Method, Text, 1000});
    for (const uint16_t Method : {uint16_t{12}, uint16_t{93}, uint16_t{95}})
        Cases.push_back({Method, std::string(32u << 20, '\0'), 1u << 20});
    for (const TCase& C : Cases) {
        SCOPED_TRACE(testing::Message() << "method " << C.Method << ", " << C.Data.size() << " bytes");
        const std::string Claimed = C.Data.substr(0, C.Claimed);
        Entry E("long.bin", Claimed);
        E.method = C.Method;
        E.packed = C.Method == 8 ? zipbuilder::RawDeflate(C.Data) : methodtest::Compress(C.Method, C.Data);
        TTorva Zip;
        enginetest::OpenMemory(Zip, Build({E}).bytes);
        TMemoryStream Out;
        EXPECT_THROW(Zip.Entries().Items(0).ExtractToStream(Out), EDecompressionError);
        EXPECT_EQ(Out.Size(), 0);
        const TEntryCheck Checked = CheckEntry(Zip.Entries().Items(0));
        EXPECT_EQ(Checked.Verdict, cvFailed);
        EXPECT_EQ(Checked.Reason, "The data of long.bin is longer than its stated size");
    }
}

TEST(MethodsHostile, CorruptOrCutDataFailsClearly) {
    // The random half hardly compresses, which keeps the packed data long enough for the flips and
    // the cut to land inside real content. The run of one letter adds a part that does compress.
    const std::string Text = enginetest::RandomBytes(3000, 5) + std::string(3000, 'a');
    for (const uint16_t Method : Methods) {
        SCOPED_TRACE(Method);
        const std::string Good = methodtest::Compress(Method, Text);
        std::string Flipped = Good;
        // Inverts eight bytes from one third on, so each of them surely changes: with 3000 packed
        // bytes, those at 1000 to 1007. The range stays inside the string for sizes of 11 and up.
        for (size_t I = Flipped.size() / 3; I < Flipped.size() / 3 + 8; ++I)
            Flipped[I] = static_cast<char>(~Flipped[I]);
        for (const std::string& Packed :
             {Flipped, Good.substr(0, Good.size() / 2), std::string("\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff", 10)}) {
            // Size and CRC-32 are those of the intact text, so only the packed bytes are at fault.
            Entry E("bad.bin", Text);
            E.method = Method;
            E.packed = Packed;
            TTorva Zip;
            enginetest::OpenMemory(Zip, Build({E}).bytes);
            TMemoryStream Out;
            // Extraction may throw or end quietly, depending on where the decoder meets the
            // damage. Both are accepted, but a thrown error must carry a message.
            try {
                Zip.Entries().Items(0).ExtractToStream(Out);
            } catch (const Exception& Error) {
                EXPECT_NE(std::string(Error.what()), "");
            }
            // All or nothing; data without a check of its own may decode to the full size,
            // which the CRC-32 then refuses.
            EXPECT_TRUE(Out.Size() == 0 || Out.Size() == static_cast<int64_t>(Text.size()));
            const TEntryCheck Checked = CheckEntry(Zip.Entries().Items(0));
            EXPECT_EQ(Checked.Verdict, cvFailed);
            EXPECT_FALSE(Checked.Reason.empty());
        }
    }
}

TEST(MethodsHostile, LzmaDictionaryBeyondTheMemoryBound) {
    Entry E("big-dictionary.bin", "data");
    E.method = 14;
    std::string Packed = methodtest::ZipLzma("data");
    // In ZIP's LZMA header, two version bytes, two bytes of property size and one property byte
    // come first, so the little-endian dictionary size lies at offsets 5 to 8.
    Packed[5] = Packed[6] = Packed[7] = Packed[8] = '\xff';  // a 4 GiB dictionary
    E.packed = Packed;
    TTorva Zip;
    enginetest::OpenMemory(Zip, Build({E}).bytes);
    const TEntryCheck Checked = CheckEntry(Zip.Entries().Items(0));
    EXPECT_EQ(Checked.Verdict, cvFailed);
    // The exact text matters: it shows that the stated dictionary size was refused, not that
    // decoding four bytes of data went wrong.
    EXPECT_EQ(Checked.Reason, "The LZMA data needs more than 256 MiB of memory to decode");
}

// An AES entry (method 99) with the given extra field and data bytes.
Entry AesEntry(const std::string& Extra, const std::string& Data) {
    Entry E("aes.txt", "plain text");
    E.method = 99;
    E.flags = 1;
    // Both headers carry the same field, so no case depends on which of the two is read.
    E.centralExtra = E.localExtra = Extra;
    E.packed = Data;
    // AE version 2 stores a zero CRC-32, since the authentication code vouches for the data
    // instead.
    E.crc = 0;
    return E;
}

// Builds an 11-byte extra field: id and size take 4 bytes, then version 2, vendor 2, strength 1
// and the real compression method 2, which gives the default Size of 7.
std::string AesField(uint16_t Version, const std::string& Vendor, uint8_t Strength, uint16_t Method,
                     uint16_t Size = 7) {
    zipbuilder::Bytes B;
    B.U16(0x9901).U16(Size).U16(Version).Raw(Vendor).Raw(std::string(1, static_cast<char>(Strength))).U16(Method);
    return B.s;
}

TEST(MethodsHostile, LyingAesFieldsAndShortHeaders) {
    // Enough for strength 3: 16 bytes of salt, 2 of password verifier and 10 of authentication
    // code leave 12 for the data.
    const std::string Data(40, 'x');
    // The two short-header cases fail at different points. Ten bytes cannot hold the 16-byte salt
    // of strength 3. Seventeen bytes hold the 8-byte salt and the verifier of strength 1, but not
    // the 10-byte code as well, which needs 20. The cut field keeps 8 of its 11 bytes while still
    // stating a size of 7.
    const struct {
        const char* What;
        Entry Item;
        std::string Reason;
    } Cases[] = {
        {"no field", AesEntry("", Data), "The AES encryption field of aes.txt is missing or damaged"},
        {"strength 7", AesEntry(AesField(2, "AE", 7, 8), Data),
         "The AES encryption field of aes.txt is missing or damaged"},
        {"vendor", AesEntry(AesField(2, "XX", 3, 8), Data),
         "The AES encryption field of aes.txt is missing or damaged"},
        {"version 3", AesEntry(AesField(3, "AE", 3, 8), Data),
         "The AES encryption field of aes.txt is missing or damaged"},
        {"field cut short", AesEntry(AesField(2, "AE", 3, 8).substr(0, 8), Data),
         "The AES encryption field of aes.txt is missing or damaged"},
        {"salt cut short", AesEntry(AesField(2, "AE", 3, 8), std::string(10, 's')),
         "The encryption header of aes.txt is cut short"},
        {"no code", AesEntry(AesField(2, "AE", 1, 0), std::string(17, 's')),
         "The encryption header of aes.txt is cut short"},
        {"wrong keys", AesEntry(AesField(2, "AE", 3, 8), Data), "wrong password for aes.txt"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        TTorva Zip;
        enginetest::OpenMemory(Zip, Build({Case.Item}).bytes);
        // Set for all cases, so that a missing password cannot be the reason for a failure.
        Zip.SetPassword("pw");
        const TEntryCheck Checked = CheckEntry(Zip.Entries().Items(0));
        if (Case.Reason == "wrong password for aes.txt" && Checked.Reason != Case.Reason) {
            // One salt in 65536 gives this verifier for "pw": then the code must fail.
            EXPECT_NE(Checked.Reason.find("authentication code"), std::string::npos) << Checked.Reason;
        } else {
            EXPECT_EQ(Checked.Reason, Case.Reason);
        }
        EXPECT_EQ(Checked.Verdict, cvFailed);
        EXPECT_THROW(enginetest::Extract(Zip.Entries().Items(0)), EZipError);
    }
}

TEST(MethodsHostile, UnreadableMethodsInsideEncryptionAreSkipped) {
    TTorva Zip;
    // The outer method is 99, but the reason expected below names 98, the method inside the field.
    // The same 40 bytes with method 8 give "wrong password" above, so the method has to be judged
    // before the password.
    Entry Ppmd = AesEntry(AesField(2, "AE", 3, 98), std::string(40, 'x'));
    Entry Strong("strong.txt", "x");
    // Bit 0 marks encryption and bit 6 the strong kind, which is turned down without looking at
    // the data.
    Strong.flags = 1 | 0x40;
    Entry Crypto("short.txt", "x");
    Crypto.flags = 1;
    Crypto.packed = std::string(11, 'h');  // the 12-byte header cut short
    enginetest::OpenMemory(Zip, Build({Ppmd, Strong, Crypto}).bytes);
    Zip.SetPassword("pw");
    EXPECT_EQ(CheckEntry(Zip.Entries().Items(0)).Reason, "method 98 not supported");
    EXPECT_EQ(CheckEntry(Zip.Entries().Items(0)).Verdict, cvSkipped);
    EXPECT_EQ(CheckEntry(Zip.Entries().Items(1)).Reason, "strong encryption not supported");
    const TEntryCheck Short = CheckEntry(Zip.Entries().Items(2));
    // Failed, not skipped: this entry's encryption is supported, but its data is damaged.
    EXPECT_EQ(Short.Verdict, cvFailed);
    EXPECT_EQ(Short.Reason, "The encryption header of short.txt is cut short");
}

}  // namespace
