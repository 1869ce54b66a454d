#pragma once
// C isspace in the "C" locale: space, \t, \n, \v, \f, \r. The file formats
// and the field readers skip white space the way the C library does.

constexpr bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
