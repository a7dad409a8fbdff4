module laterwire(input clk, input u, output [3:0] o, output [3:0] p);
  wire [1:0] w = u ? 2'b10 : 2'b01;
  wire [3:0] a = 4'b1 << w;
  assign o = 4'b1 << {a[0], u};
  assign p = a;
endmodule
