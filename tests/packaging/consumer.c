// SPDX-License-Identifier: MIT
/* A program built against the installed library, as a user of the development package would
 * build it: includes <varnok.h>, links -lvarnok, runs one request on a small list and checks
 * the output. Usage: consumer FOLDER */
#include <stdio.h>
#include <string.h>

#include <varnok.h>

static int OnProgress(const char* title, const char* text, int percent, bool isError, void* user) {
    if (isError)
        fprintf(stderr, "[%s] %s\n", title, text);
    *(int*)user += isError;
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    char sources[1024], output[1024], result[1024];
    snprintf(sources, sizeof sources, "%s/list.csv", argv[1]);
    snprintf(output, sizeof output, "%s/out.csv", argv[1]);
    snprintf(result, sizeof result, "%s/out_x_org.csv", argv[1]);
    FILE* list = fopen(sources, "wb");
    if (!list)
        return 1;
    fputs("Cy,c@x.org\nAnn,a@X.org\nBob,b@y.org\nAl,A@x.ORG\n", list);
    fclose(list);

    int errors = 0;
    char domains[] = "x.org", options[] = "/sd /eo";
    ExtractDomains(sources, domains, output, options, OnProgress, &errors);

    char written[256] = "";
    FILE* out = fopen(result, "rb");
    if (out) {
        written[fread(written, 1, sizeof written - 1, out)] = '\0';
        fclose(out);
    }
    const char* expected = "a@X.org\r\nc@x.org\r\n";
    if (errors || strcmp(written, expected) != 0) {
        fprintf(stderr, "%d errors; out_x_org.csv holds \"%s\", expected \"%s\"\n", errors, written,
                expected);
        return 1;
    }
    return 0;
}
