// SPDX-License-Identifier: MIT
#include "app/command_line.h"

#include "resources/version.h"

namespace {

// An option Qt reads from the command line, on every platform or on X11.
struct QtOption {
    const char* name;  // without its dash
    bool takesValue;   // the next argument is its value
    bool takesEquals;  // its value may follow an equals sign ("-style=Fusion")
};
// Looked up by findQtOption() with a linear search on the name without its dash; the order of
// entries does not matter.
constexpr QtOption kQtOptions[] = {
    {"style", true, true},
    {"stylesheet", true, true},
    {"widgetcount", false, false},
    {"reverse", false, false},
    {"qmljsdebugger", false, true},
    {"platform", true, false},
    {"platformpluginpath", true, false},
    {"platformtheme", true, false},
    {"plugin", true, false},
    {"qwindowgeometry", true, false},
    {"qwindowicon", true, false},
    {"qwindowtitle", true, false},
    {"session", true, false},
    {"testability", false, false},
    // X11
    {"display", true, false},
    {"geometry", true, false},
    {"title", true, false},
    {"icon", true, false},
    {"name", true, false},
    {"visual", true, false},
    {"sync", false, false},
    {"nograb", false, false},
    {"dograb", false, false},
};

const QtOption* findQtOption(const std::string& name) {
    for (const QtOption& option : kQtOptions) {
        if (name == option.name)
            return &option;
    }
    return nullptr;
}

}  // namespace

AppCommandLine parseAppCommandLine(const std::vector<std::string>& arguments) {
    AppCommandLine line;
    bool help = false;
    bool version = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--")
            break;  // what follows is no option
        // A lone "-" and any word without a leading dash are not options, and are passed over.
        if (argument.size() < 2 || argument[0] != '-')
            continue;
        if (argument == "-h" || argument == "--help") {
            help = true;
            continue;
        }
        if (argument == "-V" || argument == "--version") {
            version = true;
            continue;
        }
        // After the first usage error, later arguments are still read for --help and --version,
        // but no second error replaces the first message.
        if (line.action == AppCommandLine::Action::UsageError)
            continue;
        // Qt takes its options with one dash or two.
        std::string name = argument.substr(argument[1] == '-' ? 2 : 1);
        const std::size_t equals = name.find('=');
        const bool withEquals = equals != std::string::npos;
        if (withEquals)
            name.resize(equals);
        const QtOption* option = findQtOption(name);
        // "-reverse=1" fails because reverse takes no equals sign. A bare "-qmljsdebugger" fails
        // because it takes its value only after "=". An unknown name also fails.
        if (!option || (withEquals && !option->takesEquals) ||
            (!withEquals && !option->takesValue && option->takesEquals)) {
            line.action = AppCommandLine::Action::UsageError;
            line.message = "unknown option '" + argument + "'";
        } else if (!withEquals && option->takesValue) {
            // An option such as "-platform" that is the last argument has no value left to take.
            if (i + 1 == arguments.size()) {
                line.action = AppCommandLine::Action::UsageError;
                line.message = "option '" + argument + "' needs a value";
            }
            // The value is skipped even when it starts with a dash: in "-style -h", "-h" is the
            // style's value, not a request for help.
            ++i;  // the value
        }
    }
    // Help or version replaces any usage error found, and its message is cleared.
    if (help) {
        line = {AppCommandLine::Action::Help, std::string()};
    } else if (version) {
        line = {AppCommandLine::Action::Version, std::string()};
    }
    return line;
}

std::string helpText() {
    return "Usage: varnok [OPTION...]\n"
           "Opens the Varnok window, in which one job is put together and run: source\n"
           "mailing-list files, the domains or field values to pick, the output file or\n"
           "folder and the options. The form is kept between runs (see varnok(1)).\n"
           "\n"
           "  -h, --help             print this help and end\n"
           "  -V, --version          print the version and end\n"
           "\n"
           "Qt's standard options work as in every Qt program, among them:\n"
           "  -style STYLE           the look of the window (Fusion, Windows, ...)\n"
           "  -platform NAME         the window system to use (xcb, wayland, offscreen, ...)\n"
           "  -display DISPLAY       the X display to open the window on\n"
           "  -reverse               lay the window out from right to left\n"
           "\n"
           "For scripts and terminals, varnok-extract runs the same jobs without a window.\n";
}

std::string versionText() {
    return std::string("varnok (Varnok) ") + version::kVersion + "\n";
}
