/* Benchmark peer: writes a column file made by bench/datasets.py with libxlsxwriter in
 * constant-memory mode, one header row then the data rows, the way a C user would.
 *
 *   libxlsxwriter_driver DATA.bin OUT.xlsx
 *
 * Column file: "BRKCOLS1", u64 rows, u64 columns; per column a type byte (f float64, i int64,
 * t timestamp in microseconds since the epoch, b bool as one byte, s string), u32 name length
 * and the name; then per column its values: 8 bytes per row for f/i/t, 1 byte for b, and for s
 * a u64 byte count, rows + 1 u64 offsets and the NUL-terminated texts.
 *
 * Prints one JSON object: the seconds spent from workbook_new_opt to workbook_close and the
 * process's resident memory before the write and its peak (VmHWM), in KiB. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <xlsxwriter.h>

struct column {
    char type;
    char *name;
    const uint8_t *values;   /* f/i/t/b */
    const uint64_t *offsets; /* s */
    const char *text;        /* s */
};

static const uint8_t *cursor;

static uint64_t take_u64(void) {
    uint64_t v;
    memcpy(&v, cursor, 8);
    cursor += 8;
    return v;
}

static uint32_t take_u32(void) {
    uint32_t v;
    memcpy(&v, cursor, 4);
    cursor += 4;
    return v;
}

/* A memory figure of this process from /proc/self/status, in KiB ("VmHWM:", "VmRSS:"). */
static long status_kib(const char *field) {
    FILE *status = fopen("/proc/self/status", "r");
    char line[256];
    long kib = 0;
    size_t n = strlen(field);
    while (status && fgets(line, sizeof line, status))
        if (strncmp(line, field, n) == 0) kib = strtol(line + n, NULL, 10);
    if (status) fclose(status);
    return kib;
}

static double now(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: libxlsxwriter_driver DATA.bin OUT.xlsx\n");
        return 1;
    }
    FILE *f = fopen(argv[1], "rb");
    if (!f) { perror(argv[1]); return 2; }
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    uint8_t *file = malloc((size_t)size);
    if (!file || fread(file, 1, (size_t)size, f) != (size_t)size) { perror(argv[1]); return 2; }
    fclose(f);
    if (size < 24 || memcmp(file, "BRKCOLS1", 8) != 0) {
        fprintf(stderr, "%s: not a column file\n", argv[1]);
        return 2;
    }
    cursor = file + 8;
    uint64_t rows = take_u64();
    uint64_t ncols = take_u64();
    struct column *cols = calloc(ncols, sizeof *cols);
    for (uint64_t c = 0; c < ncols; ++c) {
        cols[c].type = (char)*cursor++;
        uint32_t len = take_u32();
        cols[c].name = calloc(len + 1, 1);
        memcpy(cols[c].name, cursor, len);
        cursor += len;
    }
    for (uint64_t c = 0; c < ncols; ++c) {
        struct column *col = &cols[c];
        if (col->type == 's') {
            uint64_t bytes = take_u64();
            col->offsets = (const uint64_t *)cursor;
            cursor += (rows + 1) * 8;
            col->text = (const char *)cursor;
            cursor += bytes;
        } else {
            col->values = cursor;
            cursor += rows * (col->type == 'b' ? 1 : 8);
        }
    }

    long rss_before = status_kib("VmRSS:");
    double start = now();
    lxw_workbook_options options = {.constant_memory = LXW_TRUE};
    lxw_workbook *workbook = workbook_new_opt(argv[2], &options);
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, NULL);
    lxw_format *datetime = workbook_add_format(workbook);
    format_set_num_format(datetime, "yyyy-mm-dd hh:mm:ss");
    for (uint64_t c = 0; c < ncols; ++c) worksheet_write_string(sheet, 0, (lxw_col_t)c, cols[c].name, NULL);
    for (uint64_t r = 0; r < rows; ++r) {
        lxw_row_t row = (lxw_row_t)(r + 1);
        for (uint64_t c = 0; c < ncols; ++c) {
            const struct column *col = &cols[c];
            lxw_col_t cc = (lxw_col_t)c;
            switch (col->type) {
            case 'f': {
                double v;
                memcpy(&v, col->values + r * 8, 8);
                worksheet_write_number(sheet, row, cc, v, NULL);
                break;
            }
            case 'i': {
                int64_t v;
                memcpy(&v, col->values + r * 8, 8);
                worksheet_write_number(sheet, row, cc, (double)v, NULL);
                break;
            }
            case 't': {
                int64_t us;
                memcpy(&us, col->values + r * 8, 8);
                worksheet_write_number(sheet, row, cc, (double)us / 86400e6 + 25569.0, datetime);
                break;
            }
            case 'b':
                worksheet_write_boolean(sheet, row, cc, col->values[r], NULL);
                break;
            case 's':
                worksheet_write_string(sheet, row, cc, col->text + col->offsets[r], NULL);
                break;
            }
        }
    }
    lxw_error err = workbook_close(workbook);
    double seconds = now() - start;
    if (err != LXW_NO_ERROR) {
        fprintf(stderr, "workbook_close: %s\n", lxw_strerror(err));
        return 3;
    }
    printf("{\"seconds\": %.6f, \"rss_before_kib\": %ld, \"vmhwm_kib\": %ld}\n", seconds,
           rss_before, status_kib("VmHWM:"));
    return 0;
}
