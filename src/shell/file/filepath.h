// Path text helpers of the file layer: they work on the text alone and never
// touch a file. "/", "\" and the colon of a drive letter separate components.
#pragma once

// The last "." of the last component, null when that component has none.
const char* FILE_findExtension(const char* path);
char* FILE_findExtension(char* path);
// Cuts the extension off in place.
void FILE_stripExtension(char* path);
// The folder part without its trailing separator: "C:" after a drive letter,
// "." when the path has no separator. One trailing separator of the input is
// ignored. `out` may be `path` itself.
void FILE_getDirectory(const char* path, char* out);
// The text after the last separator; the whole text when there is none.
// `out` may be `path` itself.
void FILE_getFileName(const char* path, char* out);
