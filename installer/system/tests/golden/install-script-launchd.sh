#!/bin/bash
set -e

echo "Starting printer installation..."

# Copy CUPS filter
echo "Copying CUPS filter..."
cp '/opt/Tavrin Installer/Resources/tavrin-portable-printer-filter' '/usr/libexec/cups/filter/tavrin-portable-printer-filter'
echo "CUPS filter copied successfully"

# Make filter executable
echo "Setting filter permissions..."
chmod 755 '/usr/libexec/cups/filter/tavrin-portable-printer-filter'
echo "Filter permissions set successfully"

# Remove any existing printer (ignore errors)
echo "Removing existing printer if present..."
/usr/sbin/lpadmin -x 'Bob'\''s_Printer' 2>/dev/null || echo "No existing printer to remove"

# Add the new printer
echo "Adding new printer..."
/usr/sbin/lpadmin '-p' 'Bob'\''s_Printer' '-E' '-v' 'usb://Tavrin/T220v?serial=TAV0000001' '-P' '/opt/Tavrin Installer/Resources/tavrin-portable-printer.ppd' '-D' 'Bob'\''s Printer' '-L' 'USB Connection'
echo "Printer added successfully"

# Set as default printer (ignore errors if this fails)
echo "Setting as default printer..."
/usr/sbin/lpadmin -d 'Bob'\''s_Printer' 2>/dev/null || echo "Could not set as default printer"

# Verify installation
echo "Verifying installation..."
lpstat -p 'Bob'\''s_Printer' || echo "Warning: Printer verification failed"

# Restart cups
echo "Restarting CUPS service..."
launchctl stop org.cups.cupsd && launchctl start org.cups.cupsd

echo "Printer installation completed successfully"