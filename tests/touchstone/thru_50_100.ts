! A through connection between a 50 ohm port 1 and a 100 ohm port 2:
! S11 = (100-50)/150 = 1/3, S22 = -1/3, S21 = S12 = 2 sqrt(50*100)/150.
! In 50 ohm at both ports it is S11 = S22 = 0, S21 = S12 = 1.
[Version] 2.0
# GHz S RI R 50
[Number of Ports] 2
[Two-Port Data Order] 12_21
[Number of Frequencies] 1
[Reference]
50 100
[Network Data]
1 0.33333333333333333 0 0.94280904158206337 0 0.94280904158206337 0 -0.33333333333333333 0
[End]
