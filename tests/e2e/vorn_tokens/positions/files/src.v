ab c
%d M x y
M z
