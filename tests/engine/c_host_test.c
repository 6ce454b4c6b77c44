// SPDX-License-Identifier: MIT
/* A foreign C host: loads libvarnok.so at run time, as any program would, and runs
 * requests through ExtractDomains. Usage: c_host_test LIBRARY FOLDER */
#include <dlfcn.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "include/varnok.h"

// Matches the call made below: sources, domains and options are writable buffers, while output is
// const.
typedef void (*ExtractDomainsFunction)(char*, char*, const char*, char*, ProgressCallback, void*);

struct Seen {
    int statusCalls;
    int errorCalls;
    int lastPercent;
    char lastError[512];
};

static int failures = 0;

#define CHECK(condition)                                                                  \
    do {                                                                                  \
        if (!(condition)) {                                                               \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            ++failures;                                                                   \
        }                                                                                 \
    } while (0)

// Always answers 0. The error text is stored as "title|text", which snprintf truncates to 511
// characters.
static int OnProgress(const char* title, const char* text, int percent, bool isError, void* user) {
    struct Seen* seen = user;
    if (isError) {
        ++seen->errorCalls;
        snprintf(seen->lastError, sizeof seen->lastError, "%s|%s", title, text);
    } else {
        ++seen->statusCalls;
        seen->lastPercent = percent;
    }
    return 0;
}

static char* ReadAll(const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f)
        return NULL;
    // Static storage: the returned text stays valid only until the next call and holds at most
    // 4,095 bytes.
    static char buffer[4096];
    size_t n = fread(buffer, 1, sizeof buffer - 1, f);
    buffer[n] = '\0';
    fclose(f);
    return buffer;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s LIBRARY FOLDER\n", argv[0]);
        return 2;
    }
    // RTLD_NOW resolves every symbol at load time, so unresolved ones fail here. RTLD_LOCAL keeps
    // the library's symbols out of the global namespace.
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    ExtractDomainsFunction extract = (ExtractDomainsFunction)dlsym(library, "ExtractDomains");
    CHECK(extract != NULL);
    // dlsym answers NULL for a name the library does not export.
    CHECK(dlsym(library, "ReportError") == NULL); /* nothing else of ours is visible */
    if (!extract)
        return 1;

    char source[1024], output[1024], outputFile[1024];
    snprintf(source, sizeof source, "%s/list.csv", argv[2]);
    snprintf(output, sizeof output, "%s/out.csv", argv[2]);
    snprintf(outputFile, sizeof outputFile, "%s/out_x_org.csv", argv[2]);
    FILE* f = fopen(source, "wb");
    // Three x.org addresses, two of which differ only in letter case, plus one y.org address, each
    // line ending in CRLF.
    fputs("Cy,c@x.org\r\nAnn,a@X.org\r\nBob,b@y.org\r\nAl,A@x.ORG\r\n", f);
    fclose(f);

    /* A sorted, de-duplicated run: writable argument buffers, split in place. */
    struct Seen seen = {0};
    char sources[1024], domains[] = "x.org,z.org", options[] = "/sd /eo";
    snprintf(sources, sizeof sources, "%s", source);
    extract(sources, domains, output, options, OnProgress, &seen);
    CHECK(seen.errorCalls == 0);
    CHECK(seen.statusCalls >= 2);
    CHECK(seen.lastPercent == 100);
    char* content = ReadAll(outputFile);
    CHECK(content != NULL && strcmp(content, "a@X.org\r\nc@x.org\r\n") == 0);
    CHECK(strcmp(domains, "x.org") == 0); /* the comma became the end of the first item */

    /* An error reaches the callback and, with the console prefix, standard output. */
    struct Seen failed = {0};
    char missing[1024], none[] = "", console[] = "/console";
    snprintf(missing, sizeof missing, "%s/missing.csv", argv[2]);
    // A missing source with an empty domain list must produce exactly one error call, whose title
    // and text are compared below.
    extract(missing, none, output, console, OnProgress, &failed);
    CHECK(failed.errorCalls == 1);
    char expected[1200];
    snprintf(expected, sizeof expected, "ExtractHost::ExtractDomains|File not found: %s", missing);
    CHECK(strcmp(failed.lastError, expected) == 0);

    /* No callback at all. */
    char again[1024], options2[] = "/console /sf";
    snprintf(again, sizeof again, "%s", source);
    // With a NULL callback and NULL user data the run must still complete. The check expects Bob's
    // whole source line in the output file.
    extract(again, none, output, options2, NULL, NULL);
    content = ReadAll(output);
    CHECK(content != NULL && strstr(content, "Bob,b@y.org\r\n") != NULL);

    dlclose(library);
    if (failures == 0)
        printf("c_host_test: all checks passed\n");
    // The process exits with 1 when any CHECK failed; usage errors return 2 above.
    return failures == 0 ? 0 : 1;
}
