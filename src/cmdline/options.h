// The option parser: options after '/' or '-', read from a word table against
// an option table (single characters, and long entries 'CODE:Name' or
// 'CODE:Name:' for one that takes an argument).
#pragma once

extern int opt_index;      // word being read, or the next word to read
extern char* opt_rest;     // position inside the current option word
extern char* opt_arg;      // argument of the option just returned
extern int opt_report;     // errors are printed while this is on
extern int opt_permuted;   // the scan pass has run
extern int opt_code;       // code of the option matched last
extern char opt_name[64];  // the unrecognised option, as a one-character text

constexpr int opt_error = '?';
constexpr int opt_end = -1;

struct opt_state_refs {
    int* index;
    char** arg;
    int* report;
};

int opt_reset();
int opt_state(opt_state_refs* refs);
const char* opt_match(const char* table, char* text, char** pos);
int opt_next(int argc, char** argv, const char* table, char* map);
void opt_permute(int argc, char** argv, const char* map);
int opt_get(int argc, char** argv, const char* table);
