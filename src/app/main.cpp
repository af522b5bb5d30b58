#include <cstdio>
int main() { std::puts("vaskor"); return 0; }
