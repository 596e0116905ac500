[Version] 2.0
# GHz S MA R 50
[Number of Ports] 2
[Two-Port Data Order] 12_21
[Number of Frequencies] 1
[Future Keyword] 3
[Network Data]
1 0.95 -30.5 0.05 70.1 3.2 150.2 0.6 -20.3
