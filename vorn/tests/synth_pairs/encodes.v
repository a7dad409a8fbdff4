module encodes(input clk, input [7:0] a, output reg [0:0] e1, output reg [1:0] e2,
               output reg [2:0] e3, output reg [3:0] e5, output reg [3:0] e8);
  integer i;
  // The index of the highest set bit; the top bit alone when no bit is set.
  always @* begin
    e1 = 1'b1; e2 = 2'b10; e3 = 3'b100; e5 = 4'b1000; e8 = 4'b1000;
    if (a[0]) e1 = 0;
    for (i = 0; i < 2; i = i + 1) if (a[i]) e2 = i;
    for (i = 0; i < 3; i = i + 1) if (a[i]) e3 = i;
    for (i = 0; i < 5; i = i + 1) if (a[i]) e5 = i;
    for (i = 0; i < 8; i = i + 1) if (a[i]) e8 = i;
  end
endmodule
