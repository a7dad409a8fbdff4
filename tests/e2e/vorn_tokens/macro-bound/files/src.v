%d A A A
A ;
