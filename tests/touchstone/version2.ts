! A version 2 file with every keyword of a two-port: N12 before N21.
[Version] 2.0
# MHz S MA R 50
[Number of Ports] 2
[Two-Port Data Order] 12_21
[Number of Frequencies] 2
[Number of Noise Frequencies] 2
[Reference] 50 50
[Matrix Format] Full
[Begin Information]
[Whatever] the information block is not read
[End Information]
[Network Data]
1000 0.95 -30.5 0.05 70.1 3.2 150.2 0.6 -20.3
2000 0.9 -60 0.07 60 2.8 130 0.55 -35
[Noise Data]
1000 0.45 0.7 40 15
3000 0.6 0.6 80 12.5
[End]
