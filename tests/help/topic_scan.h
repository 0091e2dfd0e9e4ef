// Finds the help topics that C++ source text hands to help, so that a test
// can check each against the built help file. A topic is seen when it is a
// string literal
//  1. in the last argument of a call to a function that takes a topic: the
//     toolkit's ShowHelp, MessageBox, ShowMessage, ButtonDialog and
//     InputLine, and any function declared or called with a last parameter
//     or argument whose name ends in "topic" or "Topic";
//  2. in the initialiser of a variable or member whose name ends in "topic"
//     or "Topic" (topic = ..., .helpTopic = ..., kTopic{...});
//  3. returned by a function whose name ends in "Topic".
// Only literals shaped like topics (a letter, then letters and digits) count.
#pragma once
#include <set>
#include <string>
#include <string_view>

std::set<std::string> ScanHelpTopics(std::string_view source);
