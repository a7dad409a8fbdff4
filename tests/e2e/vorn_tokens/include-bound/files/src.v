%i "src.v"
%i "src.v"
%i "src.v"
t
