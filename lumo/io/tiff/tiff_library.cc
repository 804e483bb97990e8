// libtiff, opened at the first TIFF read or write instead of at start-up.
// libtiff brings seven more libraries with it (a C++ one among them), and
// loading them all cost every run 0.8 ms, half the start-up of the tool,
// whatever the image. So lumo does not link libtiff: it defines here each
// libtiff function it calls, as a forwarder to the function of that name in
// the library opened on first use. The definitions are hidden: a shared
// liblumo does not offer them to the programs that load it.
#include <dlfcn.h>

#include <cstdarg>
#include <string>

#include "lumo/exceptions.h"

#pragma GCC visibility push(hidden)
#include <tiffio.h>
#pragma GCC visibility pop

namespace {

// The library's handle; throws when it cannot be opened. Opened once: later
// calls find it open.
void* libtiff() {
    static void* const handle = dlopen(LUMO_LIBTIFF_FILE, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        throw Lumo::Exceptions::Image_IO::InternalLibraryError(
            "TIFF", why != nullptr ? why : LUMO_LIBTIFF_FILE " cannot be opened");
    }
    return handle;
}

void* libtiff_function(const char* name) {
    void* const function = dlsym(libtiff(), name);
    if (function == nullptr)
        throw Lumo::Exceptions::Image_IO::InternalLibraryError("TIFF", std::string(LUMO_LIBTIFF_FILE " has no ") + name);
    return function;
}

}  // namespace

// libtiff's function `name`, looked up once.
#define LIBTIFF(name) \
    ([] { \
        static const auto function = reinterpret_cast<decltype(&name)>(libtiff_function(#name)); \
        return function; \
    }())

extern "C" {

TIFF* TIFFClientOpen(const char* name, const char* mode, thandle_t client, TIFFReadWriteProc read,
                     TIFFReadWriteProc write, TIFFSeekProc seek, TIFFCloseProc close, TIFFSizeProc size,
                     TIFFMapFileProc map, TIFFUnmapFileProc unmap) {
    return LIBTIFF(TIFFClientOpen)(name, mode, client, read, write, seek, close, size, map, unmap);
}
TIFF* TIFFClientOpenExt(const char* name, const char* mode, thandle_t client, TIFFReadWriteProc read,
                        TIFFReadWriteProc write, TIFFSeekProc seek, TIFFCloseProc close, TIFFSizeProc size,
                        TIFFMapFileProc map, TIFFUnmapFileProc unmap, TIFFOpenOptions* options) {
    return LIBTIFF(TIFFClientOpenExt)(name, mode, client, read, write, seek, close, size, map, unmap, options);
}
TIFFOpenOptions* TIFFOpenOptionsAlloc(void) { return LIBTIFF(TIFFOpenOptionsAlloc)(); }
void TIFFOpenOptionsFree(TIFFOpenOptions* options) { LIBTIFF(TIFFOpenOptionsFree)(options); }
void TIFFOpenOptionsSetMaxSingleMemAlloc(TIFFOpenOptions* options, tmsize_t bytes) {
    LIBTIFF(TIFFOpenOptionsSetMaxSingleMemAlloc)(options, bytes);
}
void TIFFClose(TIFF* tif) { LIBTIFF(TIFFClose)(tif); }
TIFFErrorHandler TIFFSetErrorHandler(TIFFErrorHandler handler) { return LIBTIFF(TIFFSetErrorHandler)(handler); }
TIFFErrorHandler TIFFSetWarningHandler(TIFFErrorHandler handler) { return LIBTIFF(TIFFSetWarningHandler)(handler); }

thandle_t TIFFClientdata(TIFF* tif) { return LIBTIFF(TIFFClientdata)(tif); }
TIFFReadWriteProc TIFFGetReadProc(TIFF* tif) { return LIBTIFF(TIFFGetReadProc)(tif); }
TIFFSeekProc TIFFGetSeekProc(TIFF* tif) { return LIBTIFF(TIFFGetSeekProc)(tif); }
uint64_t TIFFCurrentDirOffset(TIFF* tif) { return LIBTIFF(TIFFCurrentDirOffset)(tif); }
int TIFFIsBigEndian(TIFF* tif) { return LIBTIFF(TIFFIsBigEndian)(tif); }
int TIFFIsBigTIFF(TIFF* tif) { return LIBTIFF(TIFFIsBigTIFF)(tif); }
int TIFFIsTiled(TIFF* tif) { return LIBTIFF(TIFFIsTiled)(tif); }

int TIFFGetField(TIFF* tif, uint32_t tag, ...) {
    va_list values;
    va_start(values, tag);
    const int found = LIBTIFF(TIFFVGetField)(tif, tag, values);
    va_end(values);
    return found;
}
int TIFFGetFieldDefaulted(TIFF* tif, uint32_t tag, ...) {
    va_list values;
    va_start(values, tag);
    const int found = LIBTIFF(TIFFVGetFieldDefaulted)(tif, tag, values);
    va_end(values);
    return found;
}
int TIFFSetField(TIFF* tif, uint32_t tag, ...) {
    va_list values;
    va_start(values, tag);
    const int set = LIBTIFF(TIFFVSetField)(tif, tag, values);
    va_end(values);
    return set;
}

uint32_t TIFFNumberOfStrips(TIFF* tif) { return LIBTIFF(TIFFNumberOfStrips)(tif); }
uint32_t TIFFNumberOfTiles(TIFF* tif) { return LIBTIFF(TIFFNumberOfTiles)(tif); }
uint32_t TIFFDefaultStripSize(TIFF* tif, uint32_t request) { return LIBTIFF(TIFFDefaultStripSize)(tif, request); }
uint64_t TIFFGetStrileByteCount(TIFF* tif, uint32_t strile) { return LIBTIFF(TIFFGetStrileByteCount)(tif, strile); }
uint64_t TIFFScanlineSize64(TIFF* tif) { return LIBTIFF(TIFFScanlineSize64)(tif); }
uint64_t TIFFStripSize64(TIFF* tif) { return LIBTIFF(TIFFStripSize64)(tif); }
uint64_t TIFFTileRowSize64(TIFF* tif) { return LIBTIFF(TIFFTileRowSize64)(tif); }
tmsize_t TIFFTileSize(TIFF* tif) { return LIBTIFF(TIFFTileSize)(tif); }
uint64_t TIFFTileSize64(TIFF* tif) { return LIBTIFF(TIFFTileSize64)(tif); }

int TIFFReadBufferSetup(TIFF* tif, void* buffer, tmsize_t size) {
    return LIBTIFF(TIFFReadBufferSetup)(tif, buffer, size);
}
int TIFFReadScanline(TIFF* tif, void* buffer, uint32_t row, uint16_t sample) {
    return LIBTIFF(TIFFReadScanline)(tif, buffer, row, sample);
}
tmsize_t TIFFReadTile(TIFF* tif, void* buffer, uint32_t x, uint32_t y, uint32_t z, uint16_t sample) {
    return LIBTIFF(TIFFReadTile)(tif, buffer, x, y, z, sample);
}
tmsize_t TIFFReadRawStrip(TIFF* tif, uint32_t strip, void* buffer, tmsize_t size) {
    return LIBTIFF(TIFFReadRawStrip)(tif, strip, buffer, size);
}
tmsize_t TIFFReadRawTile(TIFF* tif, uint32_t tile, void* buffer, tmsize_t size) {
    return LIBTIFF(TIFFReadRawTile)(tif, tile, buffer, size);
}
int TIFFRGBAImageOK(TIFF* tif, char message[1024]) { return LIBTIFF(TIFFRGBAImageOK)(tif, message); }
int TIFFReadRGBAImageOriented(TIFF* tif, uint32_t width, uint32_t height, uint32_t* raster, int orientation,
                              int stop_on_error) {
    return LIBTIFF(TIFFReadRGBAImageOriented)(tif, width, height, raster, orientation, stop_on_error);
}

int TIFFWriteScanline(TIFF* tif, void* buffer, uint32_t row, uint16_t sample) {
    return LIBTIFF(TIFFWriteScanline)(tif, buffer, row, sample);
}
int TIFFWriteDirectory(TIFF* tif) { return LIBTIFF(TIFFWriteDirectory)(tif); }

}  // extern "C"
