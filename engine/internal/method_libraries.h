// The libraries of the compression methods beyond deflate (libbz2, liblzma, libzstd) and
// ISA-L, loaded when an entry first needs them: a run that lists, adds with deflate or
// deletes never loads them (see internal/loaded_library.h). Each loader is safe from several
// threads; the libraries' functions are called through the tables by their own names.
#pragma once

#include "internal/loaded_library.h"

#include <bzlib.h>
#include <lzma.h>
#include <zstd.h>
#include <zstd_errors.h>
#if TORVA_HAVE_ISAL
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#endif
#if TORVA_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace torva {

// clang-format off
#define TORVA_BZIP2_FUNCTIONS(F) \
    F(BZ2_bzCompressInit) F(BZ2_bzCompress) F(BZ2_bzCompressEnd) \
    F(BZ2_bzDecompressInit) F(BZ2_bzDecompress) F(BZ2_bzDecompressEnd)
#define TORVA_LZMA_FUNCTIONS(F) \
    F(lzma_code) F(lzma_end) F(lzma_stream_decoder) F(lzma_alone_decoder) F(lzma_easy_encoder) \
    F(lzma_lzma_preset) F(lzma_properties_encode) F(lzma_raw_encoder)
#define TORVA_ZSTD_FUNCTIONS(F) \
    F(ZSTD_isError) F(ZSTD_getErrorCode) \
    F(ZSTD_createDStream) F(ZSTD_freeDStream) F(ZSTD_DCtx_setParameter) F(ZSTD_decompressStream) \
    F(ZSTD_createCCtx) F(ZSTD_freeCCtx) F(ZSTD_CCtx_setParameter) F(ZSTD_CCtx_setPledgedSrcSize) \
    F(ZSTD_compressStream2)
#define TORVA_ISAL_FUNCTIONS(F) F(isal_inflate_init) F(isal_inflate) F(crc32_gzip_refl)
#define TORVA_LIBDEFLATE_FUNCTIONS(F) F(libdeflate_alloc_compressor) F(libdeflate_free_compressor) \
    F(libdeflate_deflate_compress) F(libdeflate_deflate_compress_bound)
// clang-format on

struct TBZip2Library {
    TORVA_BZIP2_FUNCTIONS(TORVA_FUNCTION_POINTER)
};
struct TLzmaLibrary {
    TORVA_LZMA_FUNCTIONS(TORVA_FUNCTION_POINTER)
};
struct TZstdLibrary {
    TORVA_ZSTD_FUNCTIONS(TORVA_FUNCTION_POINTER)
};

// Each loads its library on the first call; EZipError ("The BZip2 library cannot be
// loaded: ...") when it or one of its functions cannot be found, again at every call.
const TBZip2Library& BZip2Library();
const TLzmaLibrary& LzmaLibrary();
const TZstdLibrary& ZstdLibrary();

#if TORVA_HAVE_ISAL
struct TIsalLibrary {
    TORVA_ISAL_FUNCTIONS(TORVA_FUNCTION_POINTER)
};
// ISA-L is a speed-up only: nullptr when it cannot be loaded, and zlib serves instead.
const TIsalLibrary* IsalLibrary();
// The same once an IsalLibrary call has loaded it; nullptr before, without loading it.
const TIsalLibrary* IsalLibraryIfLoaded();
#endif

#if TORVA_HAVE_LIBDEFLATE
struct TLibdeflateLibrary {
    TORVA_LIBDEFLATE_FUNCTIONS(TORVA_FUNCTION_POINTER)
};
// libdeflate is a speed-up only: nullptr when it cannot be loaded, and zlib serves instead.
const TLibdeflateLibrary* LibdeflateLibrary();
#endif

}  // namespace torva
