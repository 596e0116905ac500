# GHz S MA R 50
[Version] 2.0
