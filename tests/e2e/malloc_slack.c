/* malloc_slack.c - preloaded into the ThreadSanitizer run of the show only.
 *
 * Mesa 22.3's display-list compiler, when it pads an instruction to an 8-byte boundary
 * at the end of a 1024-byte list block, writes the 8-byte link to the next block at
 * offset 1020: 4 bytes past the end of the block (valgrind shows the write on any build).
 * glibc's malloc and AddressSanitizer's redzones leave room after a 1024-byte block, so
 * the stray bytes land nowhere that matters; ThreadSanitizer's allocator packs blocks of
 * that size end to end, the write lands in the next block and glEndList later follows a
 * broken link and crashes. Asking for a few bytes more for every block gives it the
 * slack glibc has, and changes nothing else the sanitizer sees.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>
#include <stdint.h>

enum { slack = 16 };

static void* (*realMalloc)(size_t);
static void* (*realCalloc)(size_t, size_t);
static void* (*realRealloc)(void*, size_t);
static void (*realFree)(void*);

/* dlsym may allocate before the real functions are known: a small static arena serves
 * those few requests, and its blocks are never freed. */
static unsigned char bootstrap[4096] __attribute__((aligned(16)));
static size_t bootstrapUsed;

static void* bootstrapAlloc(size_t size) {
    size_t rounded = (size + 15) & ~(size_t)15;
    if (rounded > sizeof bootstrap - bootstrapUsed) return NULL;
    void* block = bootstrap + bootstrapUsed;
    bootstrapUsed += rounded;
    return block; /* static storage: already zero */
}

static int resolving;

static void resolve(void) {
    if (realMalloc || resolving) return;
    resolving = 1;
    realCalloc = (void* (*)(size_t, size_t))dlsym(RTLD_NEXT, "calloc");
    realRealloc = (void* (*)(void*, size_t))dlsym(RTLD_NEXT, "realloc");
    realFree = (void (*)(void*))dlsym(RTLD_NEXT, "free");
    realMalloc = (void* (*)(size_t))dlsym(RTLD_NEXT, "malloc");
    resolving = 0;
}

static size_t padded(size_t size) { return size > SIZE_MAX - slack ? size : size + slack; }

void* malloc(size_t size) {
    resolve();
    if (!realMalloc) return bootstrapAlloc(size);
    return realMalloc(padded(size));
}

void* calloc(size_t count, size_t size) {
    resolve();
    if (count && size > SIZE_MAX / count) return realCalloc ? realCalloc(count, size) : NULL;
    if (!realCalloc) return bootstrapAlloc(count * size);
    return realCalloc(1, padded(count * size));
}

void* realloc(void* block, size_t size) {
    resolve();
    unsigned char* b = (unsigned char*)block;
    if (b >= bootstrap && b < bootstrap + sizeof bootstrap) {
        /* never happens in practice; a bootstrap block cannot grow in place */
        return NULL;
    }
    if (!realRealloc) return bootstrapAlloc(size);
    return realRealloc(block, size ? padded(size) : 0);
}

void free(void* block) {
    unsigned char* b = (unsigned char*)block;
    if (b >= bootstrap && b < bootstrap + sizeof bootstrap) return;
    resolve();
    if (realFree) realFree(block); /* while resolving, a block dlsym frees is left */
}
