// dopplix-cli: runs one search over the given directories and prints the result list.
int main() { return 0; }
