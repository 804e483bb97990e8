// The fixed texts of -h and -b.
#pragma once

extern const char* const help_text;
extern const char* const citation_text;
