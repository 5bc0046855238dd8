/* A frame-hook module for the tests: fills the luma plane of every planar YUV
 * picture with the value given as its first argument, and counts how many
 * contexts are alive (ActiveContexts) so that a test can see Release work. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

typedef struct {
    uint8_t* data[4];
    int linesize[4];
} Picture;

typedef struct {
    int value;
} Context;

static int activeContexts = 0;

int ActiveContexts(void) { return activeContexts; }

int Configure(void** context, int argc, char* argv[]) {
    if (argc < 2) return -1; /* the fill value is required */
    Context* c = malloc(sizeof *c);
    if (!c) return -1;
    c->value = atoi(argv[1]);
    *context = c;
    activeContexts++;
    return 0;
}

void Process(void* context, Picture* picture, int pixelFormat, int width, int height, int64_t pts) {
    (void)pixelFormat;
    (void)pts;
    const Context* c = context;
    for (int y = 0; y < height; ++y)
        memset(picture->data[0] + (size_t)y * picture->linesize[0], c->value, (size_t)width);
}

void Release(void* context) {
    free(context);
    activeContexts--;
}
