// The command summary of cellfit's help: the command types, their words and one line per command
// form.
#pragma once

namespace velquor::cellfit {

struct HelpType {
  const char* tag;    // as typed after help
  const char* title;  // heading of the type's summary
  const char* words;  // the words of the summary line, blank-separated
  const char* more;   // words of its continuation line, or null
};

struct HelpForm {
  const char* tag;
  bool structure;     // changes the structure of the circuit
  const char* form;   // the command with its arguments
  const char* scope;  // scope letters
  const char* text;
};

extern const HelpType kHelpTypes[];
extern const int kHelpTypeCount;
extern const HelpForm kHelpForms[];
extern const int kHelpFormCount;

}  // namespace velquor::cellfit
