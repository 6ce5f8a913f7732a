#pragma parameter g "Gamma" 2.2 1.0 3.0
#pragma parameter b "Bright" 1 0 2 0.05
#pragma parameter x ""
#pragma parameter long_id_aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa "d" 1 2 3
void main() {} #pragma parameter tail "T" 1 0 2
