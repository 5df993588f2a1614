/* The yardstick of the spreadsheet benchmark: libxlsxwriter called directly, writing the
   same 10,000 x 21 text cells as bench_excel. Prints "<milliseconds> <peak KiB>". */
#include <stdio.h>
#include <sys/resource.h>
#include <time.h>
#include <xlsxwriter.h>

#include "benchdata.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    struct timespec a, b;
    clock_gettime(CLOCK_MONOTONIC, &a);
    lxw_workbook* wb = workbook_new(argv[1]);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "bench");
    char text[64];
    for (int r = 0; r < BENCH_ROWS; ++r)
        for (int c = 0; c < BENCH_COLS; ++c) {
            bench_cell(r, c, text, sizeof text);
            worksheet_write_string(ws, r, c, text, NULL);
        }
    if (workbook_close(wb) != LXW_NO_ERROR)
        return 1;
    clock_gettime(CLOCK_MONOTONIC, &b);
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    printf("%.1f %ld\n", (b.tv_sec - a.tv_sec) * 1e3 + (b.tv_nsec - a.tv_nsec) / 1e6, u.ru_maxrss);
    return 0;
}
