/* a comment /* with a nested one */ still comment */
module adder ( a , b ) ;
  s := a /& b ; t := a/**/b ;
  x<<=y ; p:q ; r == s ; u >> 2 || v /@ w /| z ;
  n := 0x1F + 0b101x1F + 0x12345 + 0xg + 007 + 0o17 + 268435455 ;
%d WIDTH 16
%d TWICE WIDTH WIDTH
  w := TWICE ;
%q unknown directive
%d 9bad
  "str" [ ] { } , . @ # $ ~ ! ? ^ & | * - + \ ` ' ;
end
