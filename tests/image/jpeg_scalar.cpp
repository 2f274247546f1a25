// The decoder once more, built on its portable path only (no SSE2) under other names, so
// the tests can hold the vector path to the very same bits.
#define KV_JPEG_SCALAR 1
#define decodeJpeg decodeJpegScalar
#define freeJpegImage freeJpegImageScalar
#define jpegErrorText jpegErrorTextScalar
#include "../../src/image/jpeg.cpp"
