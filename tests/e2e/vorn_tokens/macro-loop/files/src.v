%d A A
%d B x B
A ; B ;
