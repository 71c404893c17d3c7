#!/bin/bash
set -e

echo "Starting printer installation..."

# Copy CUPS filter
echo "Copying CUPS filter..."
cp '/opt/Tavrin Installer/Resources/tavrin-portable-printer-filter' '/usr/lib/cups/filter/tavrin-portable-printer-filter'
echo "CUPS filter copied successfully"

# Make filter executable
echo "Setting filter permissions..."
chmod 755 '/usr/lib/cups/filter/tavrin-portable-printer-filter'
echo "Filter permissions set successfully"

# Add the printer, or change the one of the same name in place
echo "Adding new printer..."
/usr/sbin/lpadmin '-p' 'Bob_s_Printer' '-E' '-v' 'usb://Tavrin/T220v?serial=TAV0000001' '-P' '/opt/Tavrin Installer/Resources/tavrin-portable-printer.ppd' '-D' 'Bob'\''s Printer' '-L' 'USB Connection'
echo "Printer added successfully"

# Set as default printer (ignore errors if this fails)
echo "Setting as default printer..."
/usr/sbin/lpadmin -d 'Bob_s_Printer' 2>/dev/null || echo "Could not set as default printer"

# Verify installation
echo "Verifying installation..."
lpstat -p 'Bob_s_Printer' || echo "Warning: Printer verification failed"

# Restart cups
echo "Restarting CUPS service..."
systemctl stop cups && systemctl start cups

echo "Printer installation completed successfully"