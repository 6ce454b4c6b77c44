// varnok-extract: the extraction engine for scripts and terminals.
//
//   varnok-extract SOURCES DOMAINS OUTPUT [OPTION...]
//
// The first three arguments go to ExtractDomains as they are, the options joined by blanks.
// Errors appear once on standard error as "[caption] message"; on a terminal a one-line
// progress display is drawn there too. Ctrl-C asks the engine to stop at its next progress
// report; a second Ctrl-C ends the process.
#include <sys/ioctl.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "include/varnok.h"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;
constexpr int kExitStopped = 130;

const char kUsage[] =
    "Usage: varnok-extract SOURCES DOMAINS OUTPUT [OPTION...]\n"
    "\n"
    "Copies the lines of mailing-list files whose e-mail address is at one of DOMAINS\n"
    "(or, with -ef, that hold one of the field values) into new files.\n"
    "\n"
    "  SOURCES  source files, separated by commas\n"
    "  DOMAINS  domains or field values, separated by commas; \"\" for none, which keeps\n"
    "           every address and splits or combines the lists by domain\n"
    "  OUTPUT   output file, or output folder when it ends with / (or \\)\n"
    "\n"
    "Options (written with / or -, in any letter case):\n"
    "  /eo          write the e-mail address alone instead of the whole line\n"
    "  /s           sort every output by address\n"
    "  /sd          sort and remove lines with the same address\n"
    "  /sf          one single output file (OUTPUT must be a file)\n"
    "  /sfpf        one output file per source file (OUTPUT must be a folder)\n"
    "  /excl        leave the listed domains out; keep every other address, one output\n"
    "               per domain found unless /sf or /sfpf is given\n"
    "  /ef          DOMAINS holds field values: select lines holding one as a whole field\n"
    "  /sfx=TEXT    add TEXT to every output name before its extension\n"
    "  /delim=LIST  field delimiters as hexadecimal byte values, e.g. /delim=09,2C\n"
    "               (default: tab, comma, semicolon and vertical bar)\n"
    "  /console     (first option only) print errors on standard output\n"
    "\n"
    "Output names: OUTPUT list.csv with domains a.com,b.org gives list_a_com.csv and\n"
    "list_b_org.csv; with /sf it gives list.csv. In an output folder the names come from\n"
    "each source file's name. Sorting writes temporary files named <output>.<n>.$$$\n"
    "beside each output; they are gone when the run completes.\n"
    "\n"
    "Exit status: 0 done, 1 an error was reported, 2 usage error, 130 stopped by Ctrl-C.\n";

volatile std::sig_atomic_t interrupted = 0;

void OnInterrupt(int) {
    interrupted = 1;
}

// The one-line progress display on standard error, drawn only on a terminal.
class ProgressLine {
  public:
    ProgressLine() : enabled_(::isatty(STDERR_FILENO) == 1) {}

    void Show(const char* step, const char* text, int percent) {
        if (!enabled_)
            return;
        std::string shown =
            std::string(step) + " " + OneLine(text) + " " + std::to_string(percent) + "%";
        if (shown == last_)
            return;
        last_ = shown;
        std::size_t width = TerminalWidth();
        if (shown.size() >= width && width > 8) {
            // Keep the step and the end of the text, where the file name and percent are.
            std::size_t keep = width - 4;
            std::size_t head = std::strlen(step) + 1;
            if (keep > head + 3) {
                shown =
                    shown.substr(0, head) + "..." + shown.substr(shown.size() - (keep - head - 3));
            } else {
                shown.resize(keep);
            }
        }
        std::fprintf(stderr, "\r\033[K%s", shown.c_str());
        std::fflush(stderr);
        drawn_ = true;
    }

    void Clear() {
        if (!drawn_)
            return;
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        drawn_ = false;
        last_.clear();
    }

  private:
    // A merge is described over several lines; the display keeps it on one.
    static std::string OneLine(const char* text) {
        std::string line;
        for (const char* p = text; *p; ++p) {
            if (*p == '\n') {
                line.push_back(' ');
            } else if (*p != '\r') {
                line.push_back(*p);
            }
        }
        return line;
    }

    static std::size_t TerminalWidth() {
        struct winsize size;
        if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
            return size.ws_col;
        return 80;
    }

    bool enabled_;
    bool drawn_ = false;
    std::string last_;
};

struct Session {
    ProgressLine progress;
    bool errorReported = false;
    bool stopped = false;
};

int OnProgress(const char* title, const char* text, int percent, bool isError, void* user) {
    Session* session = static_cast<Session*>(user);
    if (isError) {
        // The engine prints the error next; the progress line must not run into it.
        session->progress.Clear();
        session->errorReported = true;
        return 0;
    }
    if (interrupted) {
        session->stopped = true;
        return 1;
    }
    session->progress.Show(title, text, percent);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return kExitDone;
    }
    if (argc < 4) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }

    // The engine splits these in place, so each gets a writable copy.
    std::vector<char> sources(argv[1], argv[1] + std::strlen(argv[1]) + 1);
    std::vector<char> domains(argv[2], argv[2] + std::strlen(argv[2]) + 1);
    std::string joined;
    for (int i = 4; i < argc; ++i) {
        if (i > 4)
            joined += ' ';
        joined += argv[i];
    }
    std::vector<char> options(joined.c_str(), joined.c_str() + joined.size() + 1);

    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    action.sa_flags = SA_RESETHAND;  // the second Ctrl-C ends the process
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);

    Session session;
    ExtractDomains(sources.data(), domains.data(), argv[3], options.data(), OnProgress, &session);
    session.progress.Clear();

    if (session.stopped) {
        std::fputs("Stopped: what was written so far is kept.\n", stderr);
        return kExitStopped;
    }
    return session.errorReported ? kExitError : kExitDone;
}
