// The Verilog twin of thru.vorn; its register is an output as well (obs_r).
module thru(input clk, input [1:0] a, input [1:0] b, output [1:0] y, output [1:0] z,
            output [1:0] obs_r);
  reg [1:0] r = 0;
  always @(posedge clk) r <= r ^ b;
  assign y = a;
  assign z = r;
  assign obs_r = r;
endmodule
