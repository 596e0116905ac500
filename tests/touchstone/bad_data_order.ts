[Version] 2.0
[Number of Ports] 2
[Two-Port Data Order] 12-21
