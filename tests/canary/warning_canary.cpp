// Builds only if the project's warnings are not errors: a narrowing
// conversion, a shadowed local and an unused variable.
int Canary(long long wide);
int Canary(long long wide) {
  int narrow = wide;
  {
    int narrow = 1;
    int unused = narrow;
  }
  return narrow;
}

int main() {
  return Canary(0);
}
