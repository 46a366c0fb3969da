// One deliberate fault per warning the project turns into an error, chosen by
// the macro TIMEPIECE_CANARY_<fault>. Each fault is built on its own, since
// gcc reports the warnings of its optimizer only when the front end found no
// error. Without a fault the file builds cleanly.

#if defined(TIMEPIECE_CANARY_shadow)
int Canary(int value);
int Canary(int value) {
  int result = value;
  {
    int result = 1;
    value += result;
  }
  return result + value;
}
#elif defined(TIMEPIECE_CANARY_shadow_member)
struct Canary {
  explicit Canary(int value) : value(value) {}
  int value;
};
#elif defined(TIMEPIECE_CANARY_conversion)
int Canary(long long wide);
int Canary(long long wide) {
  int narrow = wide;
  return narrow;
}
#elif defined(TIMEPIECE_CANARY_sign_conversion)
unsigned Canary(int value);
unsigned Canary(int value) {
  unsigned result = value;
  return result;
}
#elif defined(TIMEPIECE_CANARY_unused_variable)
void Canary();
void Canary() {
  int unused = 1;
}
#elif defined(TIMEPIECE_CANARY_unused_parameter)
int Canary(int unused);
int Canary(int unused) {
  return 0;
}
#elif defined(TIMEPIECE_CANARY_old_style_cast)
int Canary(double value);
int Canary(double value) {
  return (int)value;
}
#elif defined(TIMEPIECE_CANARY_cast_align)
int Canary(char* bytes);
int Canary(char* bytes) {
  return *(int*)bytes;
}
#elif defined(TIMEPIECE_CANARY_non_virtual_dtor)
struct Canary {
  virtual void Run();
};
#elif defined(TIMEPIECE_CANARY_overloaded_virtual)
struct Base {
  virtual ~Base() = default;
  virtual void Run(int times);
};
struct Canary : Base {
  void Run(double seconds);
};
#elif defined(TIMEPIECE_CANARY_null_dereference)
int Canary();
int Canary() {
  return *static_cast<int*>(nullptr);
}
#elif defined(TIMEPIECE_CANARY_double_promotion)
double Canary(float value);
double Canary(float value) {
  return value * 2.0;
}
#elif defined(TIMEPIECE_CANARY_format_nonliteral)
[[gnu::format(printf, 1, 2)]] void Log(const char* format, ...);
void Canary(const char* format);
void Canary(const char* format) {
  Log(format, 1);
}
#elif defined(TIMEPIECE_CANARY_implicit_fallthrough)
int Canary(int value);
int Canary(int value) {
  int result = 0;
  switch (value) {
    case 1:
      result += 1;
    case 2:
      result += 2;
      break;
    default:
      break;
  }
  return result;
}
#elif defined(TIMEPIECE_CANARY_missing_declarations)
int Canary() {
  return 1;
}
#elif defined(TIMEPIECE_CANARY_undef)
#if TIMEPIECE_NEVER_DEFINED
#endif
#elif defined(TIMEPIECE_CANARY_pedantic)
int Canary();
int Canary() {
  return ({ 1; });
}
#endif

int main() {
  return 0;
}
