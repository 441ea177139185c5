#ifndef GLYPHTROVE_METADATA_H
#define GLYPHTROVE_METADATA_H

// Copies text and its NUL into buffer when the whole of it fits in size bytes
// and returns the text's length; otherwise returns -1 and writes nothing.
int CopyTextToCaller(const char* text, int length, char* buffer, int size);

#endif
