#include "saf_scramble.hpp"
#include <cstdio>
int main(){ for(int i=4;i<20;i++) printf("0x%02X, ", SafScrambleKey(i)); printf("\n"); for(int i=4;i<20;i++) printf("%u ", 1+(saf_scramble_detail::Mix(i)>>8)%7); }
