// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The options of one subcommand, read the way other command-line tools read theirs: switches
// and options with a value ("--sort name" or "--sort=name") in any place, "--" ends them.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quenvary::ctl {

struct CtlArgs {
    std::set<std::string> switches;             // "--details"
    std::map<std::string, std::string> values;  // "--sort" -> "name"
    std::vector<std::string> operands;          // what is not an option
    std::string error;                          // the usage error; empty when the line reads

    bool Has(const std::string& name) const { return switches.count(name) != 0; }
    std::optional<std::string> Value(const std::string& name) const;
};

// Reads args against the switches and valued options the subcommand knows. An unknown option,
// an option without its value, a value given to a switch or an option given twice is an error.
CtlArgs ParseCtlArgs(const std::vector<std::string>& args, const std::set<std::string>& switches,
                     const std::set<std::string>& valued = {});

} // namespace quenvary::ctl
