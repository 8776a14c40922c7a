// An empty program that the build links with every object of one layer and what lies below it
// (CMakeLists.txt, "each layer links alone"): a call from that layer into a layer above it, or
// into the toolkit or X, fails the build at that link.
int main() { return 0; }
