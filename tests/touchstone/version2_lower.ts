! The lower triangle of a symmetric matrix: N11; N21 N22.
[Version] 2.0
# GHz S MA R 50
[Number of Ports] 2
[Two-Port Data Order] 21_12
[Number of Frequencies] 1
[Matrix Format] Lower
[Network Data]
1 0.4 10
0.6 20 0.3 30
[End]
