[Version] 2.1
# Hz G DB R 50
[Number of Ports] 2
[Two-Port Data Order] 21_12
[Number of Frequencies] 2
[Number of Noise Frequencies] 1
[Reference]
35
90
[Begin Information]
anything
[End Information]
[Network Data]
1e9 -30 10 0 180 -40 -90 20 45
2e9 -31 11 -1 170 -41 -80 21 40
[Noise Data]
1.5e9 0.5 0.6 30 20
[End]
