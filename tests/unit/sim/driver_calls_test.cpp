// The places a family's driver calls are named must agree: the one list (driver/driver_calls.h,
// the D3XX calls in each of the vendor's two forms), our declarations (driver/d3xx_api.h,
// driver/d2xx_api.h), the stand-in's version script (sim/d3xx_sim.map, sim/d2xx_sim.map) and what
// the built stand-in library actually exports. A call added to one and forgotten in another fails
// here.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "driver_calls.h"

namespace {

using Names = std::set<std::string>;

#define SIMBENCH_CALL_TEXT(name, args, results) #name,
const Names kD3xx = {DRIVER_D3XX_CALLS(SIMBENCH_CALL_TEXT)};
const Names kD3xxPosix = {DRIVER_D3XX_POSIX_CALLS(SIMBENCH_CALL_TEXT)};
// d3xx_api.h declares both of the vendor's forms, each under its system's condition.
const Names kD3xxBothForms = {DRIVER_D3XX_POSIX_CALLS(SIMBENCH_CALL_TEXT)
                                  DRIVER_D3XX_WINDOWS_CALLS(SIMBENCH_CALL_TEXT)};
const Names kD2xx = {DRIVER_D2XX_CALLS(SIMBENCH_CALL_TEXT)};
#undef SIMBENCH_CALL_TEXT

std::string FileText(const std::string &path)
{
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every FT_ name the pattern's first group captures in the text.
Names Matches(const std::string &text, const std::string &pattern)
{
    Names names;
    std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
         ++it)
        names.insert((*it)[1].str());
    return names;
}

Names Declared(const std::string &header, const std::string &callMacro)
{
    return Matches(FileText(std::string(SIMBENCH_TREE) + "/driver/" + header),
                   callMacro + R"(\s+(FT_\w+)\s*\()");
}

// The global names of a version script: the lines between "global:" and "local:".
Names Scripted(const std::string &map)
{
    std::string text = FileText(std::string(SIMBENCH_TREE) + "/sim/" + map);
    size_t from = text.find("global:"), to = text.find("local:");
    EXPECT_NE(from, std::string::npos);
    return Matches(text.substr(from, to - from), R"((FT_\w+)\s*;)");
}

// The versioned dynamic symbols `nm` lists for an ELF library (Windows DLLs export by a .def
// list instead, and are not checked here).
#ifndef _WIN32
Names Exported(const std::string &library)
{
    Names names;
    std::string command = "nm -D --defined-only '" + library + "' 2>/dev/null";
    FILE *pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    if (!pipe)
        return names;
    std::string text;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        text.append(chunk, n);
    pclose(pipe);
    names = Matches(text, R"( T (FT_\w+)@)");
    return names;
}
#endif

TEST(DriverCalls, DeclarationsVersionScriptsAndExportsMatchTheBenchLists)
{
    EXPECT_EQ(Declared("d3xx_api.h", "FT3_CALL"), kD3xxBothForms);
    EXPECT_EQ(Declared("d2xx_api.h", "FT2_CALL"), kD2xx);
    // The version scripts serve the ELF systems: the Linux and macOS form.
    EXPECT_EQ(Scripted("d3xx_sim.map"), kD3xxPosix);
    EXPECT_EQ(Scripted("d2xx_sim.map"), kD2xx);
#ifndef _WIN32
    EXPECT_EQ(Exported(D3XX_SIM_LIBRARY), kD3xx);
    EXPECT_EQ(Exported(D2XX_SIM_LIBRARY), kD2xx);
#endif
}

}  // namespace
