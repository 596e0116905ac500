[Version] 2.0
# GHz Y MA R 50
[Number of Ports] 2
[Two-Port Data Order] 12_21
[Number of Frequencies] 1
[Matrix Format] Upper
[Network Data]
1 0.02 10 0.01 -170 0.03 5
[End]