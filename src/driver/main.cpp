// TEMPORARY entry until the conversion flow lands.
int main() { return 0; }
