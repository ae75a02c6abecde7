/* The compression floor of a writer: the time ISA-L level 1 needs to DEFLATE the worksheet XML
 * on N threads. The XML is cut into 1 MiB chunks, each compressed as a piece of one stream
 * (byte-aligned flush, the last chunk of a file final), the way a streaming writer would.
 *
 *   floor THREADS REPEATS FILE...
 *
 * Prints one JSON object: input and output bytes, and the median and best wall seconds. */
#include <isa-l.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { CHUNK = 1 << 20 };

struct chunk {
    const uint8_t *data;
    size_t size;
    int last;
    size_t out_size;
};

static struct chunk *chunks;
static size_t chunk_count;
static atomic_size_t next_chunk;

static uint8_t *read_file(const char *path, size_t *size) {
    FILE *f = fopen(path, "rb");
    if (!f) { perror(path); exit(2); }
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    fseek(f, 0, SEEK_SET);
    uint8_t *buf = malloc(n > 0 ? (size_t)n : 1);
    if (!buf || fread(buf, 1, (size_t)n, f) != (size_t)n) { perror(path); exit(2); }
    fclose(f);
    *size = (size_t)n;
    return buf;
}

static void *worker(void *arg) {
    (void)arg;
    /* Output room: level 1 never grows a chunk by more than its stored-block overhead. */
    size_t out_cap = CHUNK + CHUNK / 8 + 4096;
    uint8_t *out = malloc(out_cap);
    /* The level buffer brisk uses: the fastest on worksheet XML of the sizes ISA-L names. */
    uint8_t *level_buf = malloc(ISAL_DEF_LVL1_MEDIUM);
    struct isal_zstream stream;
    for (;;) {
        size_t i = atomic_fetch_add(&next_chunk, 1);
        if (i >= chunk_count) break;
        struct chunk *c = &chunks[i];
        isal_deflate_init(&stream);
        stream.level = 1;
        stream.level_buf = level_buf;
        stream.level_buf_size = ISAL_DEF_LVL1_MEDIUM;
        stream.next_in = (uint8_t *)c->data;
        stream.avail_in = (uint32_t)c->size;
        stream.end_of_stream = c->last;
        stream.flush = c->last ? NO_FLUSH : SYNC_FLUSH;
        stream.next_out = out;
        stream.avail_out = (uint32_t)out_cap;
        if (isal_deflate(&stream) != COMP_OK || stream.avail_in != 0) {
            fprintf(stderr, "isal_deflate failed on chunk %zu\n", i);
            exit(3);
        }
        c->out_size = stream.total_out;
    }
    free(level_buf);
    free(out);
    return NULL;
}

static double now(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

static int compare_double(const void *a, const void *b) {
    double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

int main(int argc, char **argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: floor THREADS REPEATS FILE...\n");
        return 1;
    }
    int threads = atoi(argv[1]);
    int repeats = atoi(argv[2]);
    if (threads < 1 || repeats < 1) return 1;

    size_t total_in = 0;
    for (int f = 3; f < argc; ++f) {
        size_t size;
        uint8_t *data = read_file(argv[f], &size);
        size_t pieces = size / CHUNK + (size % CHUNK != 0 || size == 0);
        chunks = realloc(chunks, (chunk_count + pieces) * sizeof *chunks);
        for (size_t p = 0; p < pieces; ++p) {
            size_t off = p * CHUNK;
            size_t n = size - off < CHUNK ? size - off : CHUNK;
            chunks[chunk_count++] = (struct chunk){data + off, n, p + 1 == pieces, 0};
        }
        total_in += size;
    }

    double *seconds = malloc((size_t)repeats * sizeof *seconds);
    pthread_t *ids = malloc((size_t)threads * sizeof *ids);
    for (int r = 0; r < repeats; ++r) {
        atomic_store(&next_chunk, 0);
        double start = now();
        for (int t = 0; t < threads; ++t) pthread_create(&ids[t], NULL, worker, NULL);
        for (int t = 0; t < threads; ++t) pthread_join(ids[t], NULL);
        seconds[r] = now() - start;
    }
    size_t total_out = 0;
    for (size_t i = 0; i < chunk_count; ++i) total_out += chunks[i].out_size;
    qsort(seconds, (size_t)repeats, sizeof *seconds, compare_double);
    printf("{\"threads\": %d, \"repeats\": %d, \"chunks\": %zu, \"bytes_in\": %zu, "
           "\"bytes_out\": %zu, \"seconds_median\": %.6f, \"seconds_best\": %.6f}\n",
           threads, repeats, chunk_count, total_in, total_out, seconds[repeats / 2], seconds[0]);
    return 0;
}
